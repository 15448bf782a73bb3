#pragma once
// A half-open stretch of seconds [lowerBound, upperBound): a time t lies in it when
// lowerBound <= t < upperBound.

namespace ostraline {

struct TimeRange {
    double lowerBound = 0;
    double upperBound = 0;

    double length() const { return upperBound - lowerBound; }
    bool isEmpty() const { return !(lowerBound < upperBound); }
    bool contains(double t) const { return lowerBound <= t && t < upperBound; }

    friend bool operator==(const TimeRange&, const TimeRange&) = default;
};

} // namespace ostraline
