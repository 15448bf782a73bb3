#pragma once
// One zoom of the virtual camera: from start (zooming in) to end (back at no zoom), centred on a
// point of the recording normalised to 0..1, with its full zoom factor, the two ramp times and
// their curve, and whether the zoom director made it. Times are seconds of source time.

#include "model/Easing.hpp"
#include "model/Geometry.hpp"
#include "model/Json.hpp"
#include "model/Uuid.hpp"

#include <cstddef>
#include <functional>

namespace ostraline {

struct ZoomBeat {
    // The shortest beat the system builds, in seconds.
    static constexpr double minimumDuration = 0.3;

    struct Ramps {
        double in;
        double out;
        friend bool operator==(const Ramps&, const Ramps&) = default;
    };

    Uuid id;
    double start = 0;
    double end = 0;
    Point center{0.5, 0.5};
    double scale = 1;
    double rampIn = 0;
    double rampOut = 0;
    Easing easing = Easing::easeInOut;
    // True for a beat the zoom director made; false once a person added or edited it.
    bool isGenerated = false;

    // Fields as given, unclamped (a new random id).
    ZoomBeat() = default;
    // The clamping constructor: start becomes at least 0 (NaN gives 0) and end at least
    // start + minimumDuration (NaN gives that too). Nothing else is limited.
    ZoomBeat(Uuid id, double start, double end, Point center, double scale, double rampIn, double rampOut,
             Easing easing, bool isGenerated);

    // end - start; negative for a stored beat that ends before it starts.
    double duration() const { return end - start; }
    // start <= t <= end.
    bool contains(double t) const { return start <= t && t <= end; }
    // The ramps limited to half the beat each.
    Ramps effectiveRamps() const;

    friend bool operator==(const ZoomBeat&, const ZoomBeat&) = default;

    // All nine keys required; the values are kept exactly as stored.
    static ZoomBeat decode(const JsonReader& reader);
    Json encode() const;
};

} // namespace ostraline

template <> struct std::hash<ostraline::ZoomBeat> {
    std::size_t operator()(const ostraline::ZoomBeat& beat) const noexcept;
};
