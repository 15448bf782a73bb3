/*
 * Computes second-order filter coefficients from a frequency and q, and runs such a filter over
 * sample buffers. Both designs take their angle terms from one helper, divide by a0 and return a
 * filter with zero state, so filtering can start at once.
 */
#include "audio/Biquad.hpp"

#include <cmath>
#include <numbers>

namespace ostraline {

namespace {

struct Design {
    double sn;
    double cs;
    double alpha;
};

Design design(double frequency, double q, double sampleRate) {
    const double w0 = 2 * std::numbers::pi * frequency / sampleRate;
    const double sn = std::sin(w0);
    return {sn, std::cos(w0), sn / (2 * q)};
}

} // namespace

Biquad Biquad::highPass(double frequency, double q, double sampleRate) {
    const auto [sn, cs, alpha] = design(frequency, q, sampleRate);
    (void)sn;
    const double a0 = 1 + alpha;
    Biquad f;
    f.b0 = (1 + cs) / 2 / a0;
    f.b1 = -(1 + cs) / a0;
    f.b2 = f.b0;
    f.a1 = -2 * cs / a0;
    f.a2 = (1 - alpha) / a0;
    return f;
}

Biquad Biquad::peaking(double frequency, double q, double gainDB, double sampleRate) {
    const auto [sn, cs, alpha] = design(frequency, q, sampleRate);
    (void)sn;
    // The gain at the centre frequency is A squared, hence 40 rather than 20: 6 dB gives A = 1.41
    // and a factor of about 2.
    const double A = std::pow(10.0, gainDB / 40);
    const double a0 = 1 + alpha / A;
    Biquad f;
    f.b0 = (1 + alpha * A) / a0;
    f.b1 = -2 * cs / a0;
    f.a1 = f.b1;
    f.b2 = (1 - alpha * A) / a0;
    f.a2 = (1 - alpha / A) / a0;
    return f;
}

void Biquad::process(std::span<float> samples) {
    for (float& s : samples) {
        s = static_cast<float>(process(static_cast<double>(s)));
    }
}

} // namespace ostraline
