/*
 * Holds the stateful arithmetic behind the DSP operations, cut so that it can run piece by piece.
 * Constructors turn amounts and measured levels into gains and thresholds once, and the per-sample
 * steps then use those. For ducking, the voice is first added in order, which records its
 * envelope, a histogram of levels and the noise-floor windows; the curve is then derived from all
 * three. Clicks are worked out up front as one tick shape and a list of starts, from which any
 * stretch can be rendered.
 */
#include "audio/DSPSteps.hpp"

#include "audio/BlockPipeline.hpp"
#include "audio/SampleIndex.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>

namespace ostraline::DSP {

namespace {

// The element at `index` of the values in ascending order (NaN last); reorders them.
double selectAt(std::vector<double>& values, std::size_t index) {
    const auto nth = values.begin() + static_cast<std::ptrdiff_t>(index);
    std::nth_element(values.begin(), nth, values.end(),
                     [](double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); });
    return *nth;
}

std::size_t clampedIndex(double position, std::size_t count) {
    return static_cast<std::size_t>(clampedSampleIndex(position, 0, static_cast<std::int64_t>(count) - 1));
}

} // namespace

std::uint64_t orderKey(double value) {
    if (std::isnan(value)) return std::numeric_limits<std::uint64_t>::max();
    const auto bits = std::bit_cast<std::uint64_t>(value);
    // Negative numbers in reverse, below the positive ones.
    return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

WindowLevels::WindowLevels(double sampleRate, double window)
    : length_(clampedSampleIndex(sampleRate * window, 1, std::numeric_limits<std::int64_t>::max())) {}

void WindowLevels::add(std::span<const float> samples) {
    const float* x = samples.data();
    auto left = static_cast<std::int64_t>(samples.size());
    while (left > 0) {
        // Stops at the window's end so that cuts in the input don't move window boundaries: with a
        // length of 2400 and 2000 filled, 1000 new samples split into 400 that close the window
        // and 600 that open the next.
        const std::int64_t k = std::min(left, length_ - filled_);
        double sum = sum_;
        for (std::int64_t i = 0; i < k; ++i) {
            const double v = x[i];
            sum += v * v;
        }
        x += k;
        left -= k;
        filled_ += k;
        sum_ = sum;
        if (filled_ == length_) {
            levels_.push_back(std::sqrt(sum_ / static_cast<double>(length_)));
            sum_ = 0;
            filled_ = 0;
        }
    }
}

double WindowLevels::floor(std::size_t count, double percentile) const {
    const auto n = static_cast<std::int64_t>(count);
    if (length_ >= n) {
        return 0;
    }
    const auto m = static_cast<std::size_t>(n / length_);
    // Works on a copy because selection reorders it, while levels_ must stay in time order for
    // later calls with other counts. The count must not exceed the samples added, or this reads
    // past the stored levels.
    std::vector<double> levels(levels_.begin(), levels_.begin() + static_cast<std::ptrdiff_t>(m));
    return selectAt(levels, clampedIndex(percentile * static_cast<double>(m), m));
}

Denoiser::Denoiser(double floor, double amount, double sampleRate)
    : envelope_(0.003, 0.120, sampleRate) {
    // When inactive, the default members give a gain of 1 in step().
    active_ = amount > 0 && floor > 0;
    if (!active_) {
        return;
    }
    const double a = std::min(amount, 1.0);
    floor_ = floor;
    // The gain at or below the floor: 0.05 for amount 1, 0.425 for 0.5. It rises linearly to 1 at
    // 2.5 times the floor, so a floor of 0.01 leaves levels from 0.025 up unchanged.
    minGain_ = (1 - a) * 0.75 + 0.05;
    const double open = floor * 2.5;
    range_ = open - floor;
    // step() divides by this range, so it must stay above 0.
    if (!(range_ > 1e-9)) {
        range_ = 1e-9;
    }
}

Compressor::Compressor(double amount, double sampleRate)
    : envelope_(0.005, 0.180, sampleRate) {
    active_ = amount > 0;
    if (!active_) {
        return;
    }
    const double a = std::min(amount, 1.0);
    makeup_ = std::pow(10.0, a * 6 / 20);
    // Amount 1 gives a threshold of -24 dB, a ratio of 6 and 6 dB of make-up; 0.5 gives -18 dB,
    // 3.5 and 3 dB. At amount 1 a level 12 dB over the threshold is lowered by 10 dB before
    // make-up.
    const double threshold = (1 - a) * 12 - 24;
    const double ratio = 1 + 5 * a;
    // In decibels the gain is (threshold − level) × (1 − 1 / ratio); as a linear factor that is
    // (envelope / threshold)^−(1 − 1 / ratio), one power per sample instead of a logarithm and a power.
    thresholdLevel_ = std::pow(10.0, threshold / 20);
    exponent_ = -(1 - 1 / ratio);
}

float Compressor::apply(float s, double e) const {
    const double x = s;
    const double gain = e > thresholdLevel_ ? std::pow(e / thresholdLevel_, exponent_) : 1.0;
    return static_cast<float>(makeup_ * (gain * x));
}

EnvelopeFollower DuckingCurve::envelope(double sampleRate) {
    return EnvelopeFollower(0.010, 0.350, sampleRate);
}

DuckingCurve::DuckingCurve(double p95, double floor, double amount) {
    // Ducking starts at lo_ and is complete at 2.5 times lo_. With p95 = 0.5 and a floor of 0.01,
    // lo_ is 0.06 and the full dip is reached at 0.15.
    lo_ = std::max(floor * 3, p95 * 0.12);
    range_ = lo_ * 1.5;
    if (range_ <= 1e-9) {
        range_ = 1e-9;
    }
    // For a very quiet voice these fixed limits replace both values: the dip starts at 0.004 and
    // is complete at 0.01.
    if (lo_ <= 0.004) {
        lo_ = 0.004;
        range_ = 0.006;
    }
    // Amount 1 gives a depth of 0.85, so the lowest gain is 0.15.
    depth_ = 1.0f - static_cast<float>(1 - 0.85 * std::min(amount, 1.0));
}

DuckingAnalysis::DuckingAnalysis(double sampleRate, std::vector<double> storage)
    : envelope_(DuckingCurve::envelope(sampleRate))
    , windows_(sampleRate, 0.05)
    , levels_(std::move(storage))
    , counts_(std::size_t{1} << bucketBits, 0) {}

void DuckingAnalysis::prepare(std::size_t count) {
    if (levels_.size() < count) levels_.resize(count);
}

void DuckingAnalysis::follow(std::span<const float> voice) {
    prepare(filled_ + voice.size());
    // Taken after prepare(), whose resize may move the storage.
    double* out = levels_.data() + filled_;
    EnvelopeFollower envelope = envelope_;
    for (const float s : voice) {
        *out++ = envelope.process(s);
    }
    // Stored back so that the next piece continues this envelope instead of restarting from the
    // old state.
    envelope_ = envelope;
    filled_ += voice.size();
}

void DuckingAnalysis::measure(std::span<const float> voice, std::size_t first) {
    windows_.add(voice);
    // The envelope moves slowly, so neighbouring levels mostly share a bucket: count runs, rather
    // than make every sample wait for the previous increment of the same counter.
    std::uint64_t bucket = 0;
    std::size_t run = 0;
    for (const double level : std::span(levels_).subspan(first, voice.size())) {
        // The top 20 bits hold the sign, the exponent and 8 mantissa bits, so levels from 1 up to
        // 1 + 1/256 share a bucket.
        const std::uint64_t b = orderKey(level) >> (64 - bucketBits);
        if (b != bucket) {
            counts_[bucket] += run;
            bucket = b;
            run = 0;
        }
        ++run;
    }
    counts_[bucket] += run;
}

void DuckingAnalysis::add(std::span<const float> voice) {
    // Read before follow() moves filled_ past the new samples.
    const std::size_t first = filled_;
    follow(voice);
    measure(voice, first);
}

void DuckingAnalysis::addSilence(std::size_t count) {
    static constexpr std::array<float, 4096> zeros{};
    while (count > 0) {
        const std::size_t k = std::min(count, zeros.size());
        add(std::span(zeros).first(k));
        count -= k;
    }
}

DuckingCurve DuckingAnalysis::curve(double amount, unsigned threads) const {
    // The 95th percentile, exactly as selecting it from a sorted copy would give: the histogram
    // names the bucket that holds it, and only the levels in that bucket are put in order.
    const std::size_t n = filled_;
    // Needs at least one level, since n - 1 would wrap at 0. For n = 101 the rank is 95; if the
    // first occupied buckets hold 60 and 50 levels, the walk stops in the second with rank 35. It
    // ends inside the table because measure() has counted every level.
    std::size_t rank = clampedIndex(0.95 * static_cast<double>(n - 1), n);
    std::uint64_t bucket = 0;
    while (rank >= counts_[bucket]) {
        rank -= counts_[bucket];
        ++bucket;
    }

    constexpr std::size_t scanBlock = std::size_t{1} << 20;
    std::mutex mutex;
    std::vector<double> candidates;
    BlockPipeline::forEach((n + scanBlock - 1) / scanBlock, threads, [&](std::size_t b) {
        std::vector<double> local;
        for (std::size_t i = b * scanBlock, end = std::min(n, i + scanBlock); i < end; ++i)
            if (orderKey(levels_[i]) >> (64 - bucketBits) == bucket) local.push_back(levels_[i]);
        // Blocks finish in any order, which doesn't matter as the candidates are ordered
        // afterwards.
        std::lock_guard lock(mutex);
        candidates.insert(candidates.end(), local.begin(), local.end());
    });
    const auto nth = candidates.begin() + static_cast<std::ptrdiff_t>(rank);
    std::nth_element(candidates.begin(), nth, candidates.end(),
                     [](double a, double b) { return orderKey(a) < orderKey(b); });
    return DuckingCurve(*nth, windows_.floor(n, 0.1), amount);
}

float normalizingGain(float measured, float peak, float maximumGain) {
    // NaN also ends here. Otherwise a peak of 0.3 aimed at 0.9 asks for a gain of 3, which a
    // maximum of 2 limits to 2.
    if (!(measured > 0.0005f)) {
        return 1.0f;
    }
    float g = peak / measured;
    if (maximumGain < g) {
        g = maximumGain;
    }
    return g;
}

ClickTrack::ClickTrack(const std::vector<double>& at, std::int64_t sampleCount, double sampleRate,
                       double gain) {
    if (sampleCount < 0 || !(gain > 0)) {
        return;
    }
    const auto length = truncatedSampleIndex(sampleRate * 0.012);
    // At 48000 Hz the tick has 576 samples. A tick of one sample would be silent, as the sine
    // starts at 0.
    if (!length || *length < 2) {
        return;
    }
    tick_.resize(static_cast<std::size_t>(*length));
    const double omega = 2 * std::numbers::pi * 2200;
    for (std::size_t i = 0; i < tick_.size(); ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // The decay leaves about 2% of the amplitude after 12 ms, so the cut at the tick's end is
        // small.
        tick_[i] = static_cast<float>(gain * (std::sin(t * omega) * std::exp(-320 * t)));
    }
    for (const double c : at) {
        const auto start = truncatedSampleIndex(sampleRate * c);
        if (start && *start >= 0 && *start < sampleCount) {
            starts_.push_back(*start);
        }
    }
    sampleCount_ = sampleCount;
}

void ClickTrack::render(std::int64_t first, std::span<float> out) const {
    // Cleared first because ticks are added, which lets overlapping ones sum.
    std::fill(out.begin(), out.end(), 0.0f);
    const auto last = first + static_cast<std::int64_t>(out.size());
    const auto length = static_cast<std::int64_t>(tick_.size());
    for (const std::int64_t start : starts_) {
        // A tick is cut at the end of the track.
        const std::int64_t end = std::min(start + length, sampleCount_);
        // Only the overlap of tick and stretch is drawn: a 576-sample tick at 900 in a stretch
        // from 1024 to 2048 fills 1024 to 1475, beginning at tick sample 124. Without overlap the
        // loop does not run.
        const std::int64_t from = std::max(start, first);
        const std::int64_t to = std::min(end, last);
        for (std::int64_t i = from; i < to; ++i) {
            out[static_cast<std::size_t>(i - first)] += tick_[static_cast<std::size_t>(i - start)];
        }
    }
}

} // namespace ostraline::DSP
