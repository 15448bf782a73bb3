#pragma once
// How much input telemetry a capturer can record.

#include <cstddef>
#include <functional>

namespace ostraline {

enum class TelemetryAvailability {
    full,         // clicks, drags, scrolls and key presses
    positionOnly, // only the pointer position
    none,
};

} // namespace ostraline

template <> struct std::hash<ostraline::TelemetryAvailability> {
    std::size_t operator()(ostraline::TelemetryAvailability value) const noexcept {
        return std::hash<int>{}(static_cast<int>(value));
    }
};
