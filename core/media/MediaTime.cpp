/*
 * Converts times between seconds and counts of a time base, and adds, subtracts and compares them.
 * A change of time base goes through rescaleExact, which works in 128 bits, rounds once, and
 * throws MediaError for an invalid time base or a result outside 64 bits. Comparison
 * cross-multiplies instead and does not round.
 */
#include "media/MediaTime.hpp"

#include "media/MediaError.hpp"

#include <cmath>
#include <limits>

namespace ostraline {

namespace {

// Products of a 64-bit value and two 32-bit factors need 128 bits.
__extension__ typedef __int128 Wide;

void requireValid(TimeBase tb) {
    if (!tb.isValid())
        throw MediaError("invalid time base " + std::to_string(tb.num) + "/" + std::to_string(tb.den));
}

// value × (from.num × to.den) / (from.den × to.num), rounded to nearest, halves away from zero.
std::int64_t rescaleExact(std::int64_t value, TimeBase from, TimeBase to) {
    requireValid(from);
    requireValid(to);
    const Wide numerator = static_cast<Wide>(value) * from.num * to.den;
    const Wide denominator = static_cast<Wide>(from.den) * to.num;
    // Adding half before a truncating division rounds to nearest; negative values are negated
    // first so that halves go away from zero. One unit of 1/2 s in whole seconds gives (1 + 1) / 2
    // = 1, and -1 gives -1.
    const Wide half = denominator / 2;
    Wide result = numerator >= 0 ? (numerator + half) / denominator : -((-numerator + half) / denominator);
    if (result > std::numeric_limits<std::int64_t>::max() ||
        result < std::numeric_limits<std::int64_t>::min())
        throw MediaError("time out of range");
    return static_cast<std::int64_t>(result);
}

} // namespace

MediaTime MediaTime::fromSeconds(double seconds, TimeBase tb) {
    requireValid(tb);
    const double units = std::round(seconds * tb.den / tb.num);
    // 9.2e18 lies just below 2^63, so the cast below cannot overflow, which would be undefined.
    if (!std::isfinite(units) || std::fabs(units) >= 9.2e18) throw MediaError("time out of range");
    return {static_cast<std::int64_t>(units), tb};
}

double MediaTime::seconds() const {
    if (!timeBase.isValid()) return 0.0;
    return static_cast<double>(value) * timeBase.num / timeBase.den;
}

MediaTime MediaTime::rescaled(TimeBase tb) const {
    if (tb == timeBase) return *this;
    return {rescaleExact(value, timeBase, tb), tb};
}

MediaTime MediaTime::operator+(const MediaTime& other) const {
    return {value + other.rescaled(timeBase).value, timeBase};
}

MediaTime MediaTime::operator-(const MediaTime& other) const {
    return {value - other.rescaled(timeBase).value, timeBase};
}

// Cross products keep the order only while both denominators are positive. 1 unit of 1/2 s and 300
// units of 1/600 s both give 600, so they are equal.
std::strong_ordering operator<=>(const MediaTime& a, const MediaTime& b) {
    if (a.timeBase == b.timeBase) return a.value <=> b.value;
    // a.value × a.num / a.den against b.value × b.num / b.den, without rounding.
    const Wide left = static_cast<Wide>(a.value) * a.timeBase.num * b.timeBase.den;
    const Wide right = static_cast<Wide>(b.value) * b.timeBase.num * a.timeBase.den;
    return left <=> right;
}

} // namespace ostraline
