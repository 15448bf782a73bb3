#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace ostraline {

// Truncates a sample position toward zero. Gives nothing for NaN, infinities and values outside
// the signed 64-bit range, where a plain cast would be undefined.
inline std::optional<std::int64_t> truncatedSampleIndex(double position) {
    // 2^63 is exactly representable; every finite double below it converts safely.
    constexpr double limit = 9223372036854775808.0;
    if (!(position > -limit && position < limit)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(position);
}

// Truncates toward zero and clamps into [lo, hi]; NaN gives lo.
inline std::int64_t clampedSampleIndex(double position, std::int64_t lo, std::int64_t hi) {
    if (std::isnan(position)) {
        return lo;
    }
    if (const auto index = truncatedSampleIndex(position)) {
        return *index < lo ? lo : (*index > hi ? hi : *index);
    }
    return position < 0 ? lo : hi;
}

} // namespace ostraline
