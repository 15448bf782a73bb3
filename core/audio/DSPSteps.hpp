#pragma once
// The signal operations of DSP that carry state from one sample to the next, as objects that take a
// buffer piece by piece: the render chain runs them block by block on several threads, and DSP's
// whole-buffer functions are the same arithmetic in one go. Given the same samples in the same
// order they give the same results bit for bit, wherever the buffer is cut.
//
// Each object belongs to one thread at a time; the const members may be called from several.

#include "audio/EnvelopeFollower.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ostraline::DSP {

// The window levels of noiseFloor, gathered as the samples arrive.
class WindowLevels {
public:
    WindowLevels(double sampleRate, double window);

    void add(std::span<const float> samples);
    // noiseFloor of the first `count` samples added, at `percentile` (0 to 1).
    double floor(std::size_t count, double percentile) const;

private:
    std::int64_t length_;
    std::int64_t filled_ = 0;
    double sum_ = 0;
    std::vector<double> levels_;
};

// The expander of denoise, for a noise floor measured over the whole buffer beforehand.
class Denoiser {
public:
    // `floor`: noiseFloor(samples, sampleRate, 0.05, 0.1) of the buffer. Amount 0 to 1.
    Denoiser(double floor, double amount, double sampleRate);

    // Whether it changes anything: only with an amount and a floor above 0.
    bool active() const { return active_; }

    float step(float s) {
        const double x = s;
        double t = (envelope_.step(x) - floor_) / range_;
        if (t <= 0) {
            t = 0;
        } else if (t > 1) {
            t = 1;
        }
        const double gain = minGain_ + (1 - minGain_) * t;
        return static_cast<float>(gain * x);
    }

private:
    bool active_ = false;
    double floor_ = 0;
    double range_ = 1;
    double minGain_ = 1;
    EnvelopeFollower envelope_;
};

// The compressor of compress in two halves: the envelope, which runs in sample order, and the gain
// it gives, which depends on that sample alone.
class Compressor {
public:
    Compressor(double amount, double sampleRate);

    // Whether it changes anything: only with an amount above 0.
    bool active() const { return active_; }

    // The envelope at the next sample.
    double envelope(float s) {
        double e = envelope_.step(static_cast<double>(s));
        if (e <= 1e-9) {
            e = 1e-9;
        }
        return e;
    }
    // The compressed sample, given its envelope.
    float apply(float s, double e) const;

private:
    bool active_ = false;
    double makeup_ = 1;
    double thresholdLevel_ = 1;
    double exponent_ = 0;
    EnvelopeFollower envelope_;
};

// The gain that duckingGains gives each sample, from the level of the voice's envelope there.
class DuckingCurve {
public:
    // The voice's envelope, one level per sample.
    static EnvelopeFollower envelope(double sampleRate);

    // From the 95th percentile of the envelope's levels, the voice's noise floor and the amount.
    DuckingCurve(double p95, double floor, double amount);

    float gain(double level) const {
        double t = (level - lo_) / range_;
        if (t <= 0) {
            t = 0;
        } else if (t > 1) {
            t = 1;
        }
        return 1.0f - depth_ * static_cast<float>(t);
    }

private:
    double lo_;
    double range_;
    float depth_;
};

// What the ducking gains of a voice need, gathered as the voice arrives: its envelope (kept, one
// 64-bit level per sample), a histogram of those levels for the percentile, and the windows of the
// noise floor. curve() then finds the percentile without sorting a copy of the levels.
//
// add() may be split over two threads: follow() takes the envelope of the next samples, then
// measure() (on another thread, the same samples in the same order) counts their levels and
// windows. Meanwhile the levels must not grow: prepare() room for all of them first.
class DuckingAnalysis {
public:
    // `storage`: memory to keep the levels in (what it holds is overwritten), so that it can be
    // made ready beforehand; it grows as needed.
    explicit DuckingAnalysis(double sampleRate, std::vector<double> storage = {});

    void add(std::span<const float> voice);
    // `count` samples of silence at the end.
    void addSilence(std::size_t count);

    void prepare(std::size_t count);
    void follow(std::span<const float> voice);
    // The samples whose levels follow() placed from `first` on.
    void measure(std::span<const float> voice, std::size_t first);

    std::size_t size() const { return filled_; }
    std::span<const double> levels() const { return {levels_.data(), filled_}; }

    // The curve of duckingGains(voice, amount, sampleRate) for everything added (not empty); the
    // levels are searched on up to `threads` threads.
    DuckingCurve curve(double amount, unsigned threads) const;

private:
    // Buckets of 1/256 of an octave: one scan of the levels for the bucket that holds the
    // percentile then leaves few to put in order.
    static constexpr int bucketBits = 20;

    EnvelopeFollower envelope_;
    WindowLevels windows_;
    std::vector<double> levels_; // the first filled_ are levels
    std::size_t filled_ = 0;
    std::vector<std::size_t> counts_; // levels by their top bucketBits of orderKey()
};

// The level of a value in the order of DSP::percentile (NaN last), as an unsigned integer.
std::uint64_t orderKey(double value);

// The gain by which normalize scales a buffer whose peak is `measured`: 1 for near-silence.
float normalizingGain(float measured, float peak, float maximumGain);

// clickTrack, rendered a stretch at a time.
class ClickTrack {
public:
    ClickTrack(const std::vector<double>& at, std::int64_t sampleCount, double sampleRate, double gain);

    // Samples [first, first + out.size()) of clickTrack(at, sampleCount, sampleRate, gain), which
    // lie inside [0, sampleCount).
    void render(std::int64_t first, std::span<float> out) const;

private:
    std::vector<float> tick_;          // empty when no click sounds
    std::vector<std::int64_t> starts_; // of the clicks that sound, in the order given
    std::int64_t sampleCount_ = 0;
};

} // namespace ostraline::DSP
