#pragma once

#include <cstdint>
#include <vector>

namespace ostraline {

// Signal-processing steps of the audio chain on mono sample buffers (32-bit floats, full scale ±1).
// Pure functions of their arguments: no state, nothing thrown; safe to call from any thread on
// separate buffers. Sample rates are in Hz; the render chain always passes 48000.
namespace DSP {

// The level of the quiet parts: the root mean square of consecutive windows of `window` seconds,
// taken at `percentile` (0 to 1) of their ascending order. 0 when the buffer is not longer than
// one window.
double noiseFloor(const std::vector<float>& samples, double sampleRate, double window, double percentile);

// The element at ⌊fraction × (count − 1)⌋ of the values in ascending order; 0 for no values.
// Takes the list by value: it is reordered to find the element.
double percentile(std::vector<double> values, double fraction);

// Downward expander: turns down what sits near the noise floor. Amount 0 to 1.
void denoise(std::vector<float>& samples, double amount, double sampleRate);

// Feed-forward compressor with make-up gain. Amount 0 to 1.
void compress(std::vector<float>& samples, double amount, double sampleRate);

// One gain per voice sample that lowers another signal while the voice speaks. Amount 0 to 1.
std::vector<float> duckingGains(const std::vector<float>& voice, double amount, double sampleRate);

// `sampleCount` samples with a soft 12 ms tick at each time (seconds). Times that are negative,
// not finite or at or after the end are skipped; a negative count gives an empty buffer.
std::vector<float> clickTrack(const std::vector<double>& at, std::int64_t sampleCount, double sampleRate,
                              double gain);

// Scales the buffer so that its peak reaches `peak`, by at most `maximumGain`; near-silence
// (peak at most 0.0005) is left alone.
void normalize(std::vector<float>& samples, float peak, float maximumGain);

} // namespace DSP

} // namespace ostraline
