#pragma once
// Times of the media layer: an integer count of a rational time base, the way the files store them.
// Convert to seconds (double) only where a value leaves the media layer for the model.

#include <compare>
#include <cstdint>

namespace ostraline {

// A unit of time as a fraction of a second: {1, 48000} is one sample at 48 kHz, {1, 600} is 1/600 s.
// Both parts are positive in every valid time base.
struct TimeBase {
    int num = 1;
    int den = 1;

    bool isValid() const { return num > 0 && den > 0; }
    double seconds() const { return static_cast<double>(num) / den; }
    friend bool operator==(const TimeBase&, const TimeBase&) = default;
};

// A time or duration: `value` units of `timeBase`. Comparison is exact across time bases.
struct MediaTime {
    std::int64_t value = 0;
    TimeBase timeBase;

    constexpr MediaTime() = default;
    constexpr MediaTime(std::int64_t v, TimeBase tb)
        : value(v)
        , timeBase(tb) {}

    static MediaTime zero(TimeBase tb = {1, 1}) { return {0, tb}; }
    // The nearest time of `tb` to `seconds` (halves away from zero). Throws MediaError when the
    // seconds are not finite or do not fit.
    static MediaTime fromSeconds(double seconds, TimeBase tb);

    double seconds() const;
    // The same time in another time base, rounded to the nearest unit (halves away from zero).
    MediaTime rescaled(TimeBase tb) const;

    // Sums and differences are exact within one time base; otherwise the right operand is first
    // rescaled to the left operand's time base.
    MediaTime operator+(const MediaTime& other) const;
    MediaTime operator-(const MediaTime& other) const;

    friend bool operator==(const MediaTime& a, const MediaTime& b) { return (a <=> b) == 0; }
    friend std::strong_ordering operator<=>(const MediaTime& a, const MediaTime& b);
};

// A stretch of a time line: where it starts and how long it lasts, in one time base.
struct MediaTimeRange {
    MediaTime start;
    MediaTime duration;

    MediaTime end() const { return start + duration; }
    friend bool operator==(const MediaTimeRange&, const MediaTimeRange&) = default;
};

} // namespace ostraline
