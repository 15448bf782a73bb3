#pragma once
// CursorStyle: the user's settings for the pointer drawn over the recording, saved with the
// project. CursorFrame: the pointer's drawn state at one instant, computed by the cursor sampler
// and drawn by the compositor; never stored.

#include "model/Geometry.hpp"
#include "model/Json.hpp"

#include <cstddef>
#include <functional>
#include <optional>

namespace ostraline {

struct CursorStyle {
    double smoothing = 0; // 0 to 1; above 1 acts as 1
    double scale = 0;     // size factor of the drawn pointer
    bool motionBlur = false;
    bool clickRipple = false;
    std::optional<double> hideWhenIdle; // seconds without motion before the pointer fades; none never fades

    // "hideWhenIdle" is optional (missing or null means none); the other four keys are required.
    static CursorStyle decode(const JsonReader& reader);
    // "hideWhenIdle" is left out when absent.
    Json encode() const;
};

struct CursorFrame {
    Point position;            // normalised to the recording, origin top left
    double opacity = 0;        // 0 hidden to 1 fully shown
    double scale = 0;          // the style's scale
    double rippleProgress = 0; // 0 at the click to 1 at its end; -1 when no ripple runs
    Point ripplePosition;      // normalised; (0, 0) when no ripple runs

    friend bool operator==(const CursorFrame&, const CursorFrame&) = default;
};

} // namespace ostraline

template <> struct std::hash<ostraline::CursorFrame> {
    std::size_t operator()(const ostraline::CursorFrame& frame) const noexcept;
};
