#include "audio/DSP.hpp"

#include "audio/EnvelopeFollower.hpp"
#include "audio/SampleIndex.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace ostraline::DSP {

namespace {

// A strict weak order even when NaN turns up (it sorts last), so selection stays in bounds.
// A function object, so that the selection inlines it.
struct LessNaNLast {
    bool operator()(double a, double b) const { return a < b || (!std::isnan(a) && std::isnan(b)); }
};

// The element at `index` of the values in ascending order; reorders them.
double selectAt(std::vector<double>& values, std::size_t index) {
    const auto nth = values.begin() + static_cast<std::ptrdiff_t>(index);
    std::nth_element(values.begin(), nth, values.end(), LessNaNLast{});
    return *nth;
}

std::size_t clampedIndex(double position, std::size_t count) {
    return static_cast<std::size_t>(clampedSampleIndex(position, 0, static_cast<std::int64_t>(count) - 1));
}

} // namespace

double noiseFloor(const std::vector<float>& samples, double sampleRate, double window, double percentile) {
    const std::int64_t length =
        clampedSampleIndex(sampleRate * window, 1, std::numeric_limits<std::int64_t>::max());
    const auto n = static_cast<std::int64_t>(samples.size());
    if (length >= n) {
        return 0;
    }
    const std::int64_t m = n / length;
    std::vector<double> levels;
    levels.reserve(static_cast<std::size_t>(m));
    const float* x = samples.data();
    for (std::int64_t w = 0; w < m; ++w, x += length) {
        double sum = 0;
        for (std::int64_t i = 0; i < length; ++i) {
            const double v = x[i];
            sum += v * v;
        }
        levels.push_back(std::sqrt(sum / static_cast<double>(length)));
    }
    return selectAt(levels, clampedIndex(percentile * static_cast<double>(m), levels.size()));
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    const auto m = values.size();
    return selectAt(values, clampedIndex(fraction * static_cast<double>(m - 1), m));
}

void denoise(std::vector<float>& samples, double amount, double sampleRate) {
    if (!(amount > 0)) {
        return;
    }
    const double floor = noiseFloor(samples, sampleRate, 0.05, 0.1);
    if (!(floor > 0)) {
        return;
    }
    const double a = std::min(amount, 1.0);
    EnvelopeFollower envelope(0.003, 0.120, sampleRate);
    if (samples.empty()) {
        return;
    }
    const double minGain = (1 - a) * 0.75 + 0.05;
    const double open = floor * 2.5;
    double range = open - floor;
    if (!(range > 1e-9)) {
        range = 1e-9;
    }
    for (float& s : samples) {
        const double x = s;
        double t = (envelope.step(x) - floor) / range;
        if (t <= 0) {
            t = 0;
        } else if (t > 1) {
            t = 1;
        }
        const double gain = minGain + (1 - minGain) * t;
        s = static_cast<float>(gain * x);
    }
}

void compress(std::vector<float>& samples, double amount, double sampleRate) {
    if (!(amount > 0)) {
        return;
    }
    const double a = std::min(amount, 1.0);
    const double makeup = std::pow(10.0, a * 6 / 20);
    EnvelopeFollower envelope(0.005, 0.180, sampleRate);
    if (samples.empty()) {
        return;
    }
    const double threshold = (1 - a) * 12 - 24;
    const double ratio = 1 + 5 * a;
    // In decibels the gain is (threshold − level) × (1 − 1 / ratio); as a linear factor that is
    // (envelope / threshold)^−(1 − 1 / ratio), one power per sample instead of a logarithm and a power.
    const double thresholdLevel = std::pow(10.0, threshold / 20);
    const double exponent = -(1 - 1 / ratio);
    for (float& s : samples) {
        const double x = s;
        double e = envelope.step(x);
        if (e <= 1e-9) {
            e = 1e-9;
        }
        const double gain = e > thresholdLevel ? std::pow(e / thresholdLevel, exponent) : 1.0;
        s = static_cast<float>(makeup * (gain * x));
    }
}

std::vector<float> duckingGains(const std::vector<float>& voice, double amount, double sampleRate) {
    const std::size_t n = voice.size();
    if (!(amount > 0)) {
        return std::vector<float>(n, 1.0f);
    }
    if (n == 0) {
        return {};
    }
    // The envelope is followed twice (it is cheap and deterministic): once into a list that the
    // percentile selection may reorder, once while forming the gains. That keeps one 64-bit list
    // instead of two.
    std::vector<double> levels(n);
    {
        EnvelopeFollower envelope(0.010, 0.350, sampleRate);
        for (std::size_t i = 0; i < n; ++i) {
            levels[i] = envelope.process(voice[i]);
        }
    }
    const double p95 = percentile(std::move(levels), 0.95);
    const double floor = noiseFloor(voice, sampleRate, 0.05, 0.1);
    double lo = std::max(floor * 3, p95 * 0.12);
    double range = lo * 1.5;
    if (range <= 1e-9) {
        range = 1e-9;
    }
    if (lo <= 0.004) {
        lo = 0.004;
        range = 0.006;
    }
    const float depth = 1.0f - static_cast<float>(1 - 0.85 * std::min(amount, 1.0));
    std::vector<float> gains(n);
    EnvelopeFollower envelope(0.010, 0.350, sampleRate);
    for (std::size_t i = 0; i < n; ++i) {
        double t = (envelope.process(voice[i]) - lo) / range;
        if (t <= 0) {
            t = 0;
        } else if (t > 1) {
            t = 1;
        }
        gains[i] = 1.0f - depth * static_cast<float>(t);
    }
    return gains;
}

std::vector<float> clickTrack(const std::vector<double>& at, std::int64_t sampleCount, double sampleRate,
                              double gain) {
    if (sampleCount < 0) {
        return {};
    }
    std::vector<float> result(static_cast<std::size_t>(sampleCount), 0.0f);
    if (!(gain > 0)) {
        return result;
    }
    const auto length = truncatedSampleIndex(sampleRate * 0.012);
    if (!length || *length < 2) {
        return result;
    }
    std::vector<float> tick(static_cast<std::size_t>(*length));
    const double omega = 2 * std::numbers::pi * 2200;
    for (std::size_t i = 0; i < tick.size(); ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        tick[i] = static_cast<float>(gain * (std::sin(t * omega) * std::exp(-320 * t)));
    }
    for (const double c : at) {
        const auto start = truncatedSampleIndex(sampleRate * c);
        if (!start || *start < 0 || *start >= sampleCount) {
            continue;
        }
        const std::int64_t k = std::min(sampleCount - *start, *length);
        float* out = result.data() + *start;
        for (std::int64_t i = 0; i < k; ++i) {
            out[i] += tick[static_cast<std::size_t>(i)];
        }
    }
    return result;
}

void normalize(std::vector<float>& samples, float peak, float maximumGain) {
    if (samples.empty()) {
        return;
    }
    float p = 0;
    for (const float s : samples) {
        p = std::max(p, std::fabs(s));
    }
    if (!(p > 0.0005f)) {
        return;
    }
    float g = peak / p;
    if (maximumGain < g) {
        g = maximumGain;
    }
    if (g == 1.0f) {
        return;
    }
    for (float& s : samples) {
        s *= g;
    }
}

} // namespace ostraline::DSP
