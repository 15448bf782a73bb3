/*
 * Applies each operation to a whole buffer in one call. Denoising, compression and click rendering
 * hand their arithmetic to the step objects, while level measurement and percentile selection are
 * done here. Where a result depends on the whole signal, such as a noise floor, a percentile or a
 * peak, one pass measures it first and a second pass in sample order applies it.
 */
#include "audio/DSP.hpp"

#include "audio/DSPSteps.hpp"
#include "audio/EnvelopeFollower.hpp"
#include "audio/SampleIndex.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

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
    // The index must be below the size, since the iterator is dereferenced. This partitions around
    // one element instead of sorting the whole list.
    std::nth_element(values.begin(), nth, values.end(), LessNaNLast{});
    return *nth;
}

// The count must be at least 1, or the upper bound becomes -1.
std::size_t clampedIndex(double position, std::size_t count) {
    return static_cast<std::size_t>(clampedSampleIndex(position, 0, static_cast<std::int64_t>(count) - 1));
}

} // namespace

double noiseFloor(const std::vector<float>& samples, double sampleRate, double window, double percentile) {
    // 0.05 s at 48000 Hz gives 2400 samples; the lower bound of 1 keeps the divisions below from
    // dividing by zero.
    const std::int64_t length =
        clampedSampleIndex(sampleRate * window, 1, std::numeric_limits<std::int64_t>::max());
    const auto n = static_cast<std::int64_t>(samples.size());
    if (length >= n) {
        return 0;
    }
    // Whole windows only: 6000 samples with a length of 2400 give two levels, and the last 1200
    // samples are not measured.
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
    // The fraction is multiplied by m, not m - 1 as in percentile(): 0.1 of 20 windows picks index
    // 2, and a fraction of 1 gives m, which the clamp brings back to the last level.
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
    // Written as a negation so that a NaN amount also leaves the buffer alone.
    if (!(amount > 0)) {
        return;
    }
    // The floor has to be measured before the loop overwrites the samples it is taken from.
    Denoiser denoiser(noiseFloor(samples, sampleRate, 0.05, 0.1), amount, sampleRate);
    if (!denoiser.active()) {
        return;
    }
    for (float& s : samples) {
        s = denoiser.step(s);
    }
}

void compress(std::vector<float>& samples, double amount, double sampleRate) {
    Compressor compressor(amount, sampleRate);
    if (!compressor.active()) {
        return;
    }
    for (float& s : samples) {
        // The envelope advances once per sample and sees the uncompressed value, because s is
        // assigned last.
        s = compressor.apply(s, compressor.envelope(s));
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
        EnvelopeFollower envelope = DuckingCurve::envelope(sampleRate);
        for (std::size_t i = 0; i < n; ++i) {
            levels[i] = envelope.process(voice[i]);
        }
    }
    const double p95 = percentile(std::move(levels), 0.95);
    const DuckingCurve curve(p95, noiseFloor(voice, sampleRate, 0.05, 0.1), amount);
    std::vector<float> gains(n);
    // A new follower is needed: it starts from the same state as the first pass, so each gain
    // comes from the level that entered the percentile.
    EnvelopeFollower envelope = DuckingCurve::envelope(sampleRate);
    for (std::size_t i = 0; i < n; ++i) {
        gains[i] = curve.gain(envelope.process(voice[i]));
    }
    return gains;
}

std::vector<float> clickTrack(const std::vector<double>& at, std::int64_t sampleCount, double sampleRate,
                              double gain) {
    // Cast to an unsigned size, a negative count would become a huge allocation.
    if (sampleCount < 0) {
        return {};
    }
    std::vector<float> result(static_cast<std::size_t>(sampleCount));
    ClickTrack(at, sampleCount, sampleRate, gain).render(0, result);
    return result;
}

void normalize(std::vector<float>& samples, float peak, float maximumGain) {
    if (samples.empty()) {
        return;
    }
    float p = 0;
    for (const float s : samples) {
        // With p as the first argument, a NaN sample compares false and leaves the peak as it was.
        p = std::max(p, std::fabs(s));
    }
    const float g = normalizingGain(p, peak, maximumGain);
    if (g == 1.0f) {
        return;
    }
    for (float& s : samples) {
        s *= g;
    }
}

} // namespace ostraline::DSP
