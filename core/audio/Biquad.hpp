#pragma once

#include <span>
#include <vector>

namespace ostraline {

// A second-order filter in transposed direct form II. Coefficients are already divided by a0;
// the two state words carry over between calls, so a buffer may be filtered in pieces.
// A plain value: copy it to get an independent filter. Not shared between threads.
struct Biquad {
    double b0 = 1;
    double b1 = 0;
    double b2 = 0;
    double a1 = 0;
    double a2 = 0;

    // High-pass design (frequency and sample rate in Hz), state 0.
    static Biquad highPass(double frequency, double q, double sampleRate);
    // Peaking equaliser design (frequency and sample rate in Hz, gain in decibels), state 0.
    static Biquad peaking(double frequency, double q, double gainDB, double sampleRate);

    double process(double x) {
        const double y = b0 * x + z1_;
        z1_ = b1 * x - a1 * y + z2_;
        z2_ = b2 * x - a2 * y;
        return y;
    }
    // Filters every sample in place, continuing from the current state.
    void process(std::span<float> samples);
    void process(std::vector<float>& samples) { process(std::span<float>(samples)); }
    void reset() {
        z1_ = 0;
        z2_ = 0;
    }

    double z1() const { return z1_; }
    double z2() const { return z2_; }

private:
    double z1_ = 0;
    double z2_ = 0;
};

} // namespace ostraline
