#pragma once

#include <cmath>

namespace ostraline {

// A peak envelope with separate attack and release, one 64-bit value per follower.
// A time constant of s seconds becomes the per-sample coefficient exp(-1 / (s * sampleRate)).
struct EnvelopeFollower {
    double attack = 0;
    double release = 0;

    EnvelopeFollower(double attackSeconds, double releaseSeconds, double sampleRate);

    // Rises with the attack coefficient while the level is above the envelope, else falls with
    // the release coefficient (a tie releases); returns the new envelope.
    double process(float sample) { return step(static_cast<double>(sample)); }

    double step(double x) {
        const double v = std::fabs(x);
        const double c = value_ < v ? attack : release;
        value_ = c * (value_ - v) + v;
        return value_;
    }

    double value() const { return value_; }

    // The per-sample coefficient of a time constant.
    static double coefficient(double seconds, double sampleRate);

private:
    double value_ = 0;
};

} // namespace ostraline
