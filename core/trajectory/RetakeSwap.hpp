#pragma once
// Puts a new recording under an existing edit: hand-edited zooms are stretched onto the new length,
// generated zooms are made anew from the new input events, captions (of the old voice) are
// emptied and the telemetry replaced. A pure function of its inputs; any thread.

#include "model/CameraTrack.hpp"
#include "model/OstralineDocument.hpp"
#include "model/Recording.hpp"

#include <cstddef>
#include <functional>
#include <optional>

namespace ostraline {

class RetakeSwap {
public:
    // What a swap changed, for the editor's retake banner.
    struct Report {
        double previousDuration; // seconds
        double newDuration;      // seconds
        int regeneratedBeats;
        int remappedBeats;
        bool captionsCleared;

        // newDuration / previousDuration, or 1 when the old recording had no length.
        double timeScale() const { return previousDuration > 0 ? newDuration / previousDuration : 1; }
        // Hand-edited zooms were moved by a length change of more than 2 %.
        bool needsReview() const;

        friend bool operator==(const Report&, const Report&) = default;
    };

    struct Result {
        OstralineDocument document;
        Report report;
    };

    // Without a style, the project's own camera style stays.
    explicit RetakeSwap(std::optional<CameraTrack::Style> style = std::nullopt)
        : style(style) {}

    std::optional<CameraTrack::Style> style;

    // The document with the retake in place of its recording; reads only the document's project.
    Result apply(const Recording& retake, const OstralineDocument& to) const;
};

} // namespace ostraline

template <> struct std::hash<ostraline::RetakeSwap::Report> {
    std::size_t operator()(const ostraline::RetakeSwap::Report& report) const noexcept;
};
