/*
 * Measures loudness frame by frame, then walks forward choosing one cut at a time, inside a window
 * that opens half a target after the last cut and closes one and a half targets after it. Each cut
 * ends one stretch and starts the next, so stretches meet without gap or overlap. Positions are
 * frame numbers until a stretch is stored as sample indices.
 */
#include "captions/SpeechChunker.hpp"

#include <algorithm>

namespace ostraline {

std::vector<SpeechChunker::Span> SpeechChunker::split(std::span<const std::int16_t> samples, int sampleRate,
                                                      double targetSeconds) {
    std::vector<Span> spans;
    if (samples.empty()) {
        return spans;
    }
    const std::size_t frameLength = static_cast<std::size_t>(std::max(sampleRate / 100, 1));
    const std::size_t frames = (samples.size() + frameLength - 1) / frameLength;
    // Counted in frames, 100 to the second: 30 s gives 3000, so a cut falls 1500 to 4499 frames
    // after the last.
    const auto target = static_cast<std::size_t>(std::max(targetSeconds * 100.0, 1.0));
    const std::size_t shortest = std::max<std::size_t>(target / 2, 1);
    const std::size_t longest = target + target / 2;

    // Mean power of each 10 ms frame.
    std::vector<double> power(frames, 0.0);
    for (std::size_t f = 0; f < frames; ++f) {
        const std::size_t begin = f * frameLength;
        const std::size_t end = std::min(begin + frameLength, samples.size());
        double sum = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const double x = samples[i];
            sum += x * x;
        }
        power[f] = sum / static_cast<double>(end - begin);
    }
    // A pause is at least 20 dB below the loud part of the speech (its 90th percentile frame).
    std::vector<double> sorted = power;
    std::sort(sorted.begin(), sorted.end());
    const double reference = sorted[std::min(frames - 1, (frames - 1) * 9 / 10)];
    // The floor of 1.0 lets digital silence count as a pause even when the reference is 0.
    const double quiet = std::max(reference * 0.01, 1.0);

    std::size_t start = 0;
    // More than `longest` frames remain, so the window stays inside `power`; each cut moves at
    // least one frame on, so the loop ends.
    while (frames - start > longest) {
        const std::size_t windowBegin = start + shortest;
        const std::size_t windowEnd = start + longest; // exclusive
        std::size_t cut = 0;
        std::size_t bestRun = 0;
        for (std::size_t f = windowBegin; f < windowEnd;) {
            if (power[f] >= quiet) {
                ++f;
                continue;
            }
            std::size_t runEnd = f;
            while (runEnd < windowEnd && power[runEnd] < quiet) {
                ++runEnd;
            }
            // Equal runs keep the earlier one; a run from 2000 to 2040 is cut at 2020.
            if (runEnd - f > bestRun) {
                bestRun = runEnd - f;
                cut = f + (runEnd - f) / 2;
            }
            f = runEnd;
        }
        if (bestRun == 0) {
            cut = static_cast<std::size_t>(
                std::min_element(power.begin() + static_cast<std::ptrdiff_t>(windowBegin),
                                 power.begin() + static_cast<std::ptrdiff_t>(windowEnd)) -
                power.begin());
        }
        spans.push_back({start * frameLength, cut * frameLength});
        start = cut;
    }
    spans.push_back({start * frameLength, samples.size()});
    return spans;
}

} // namespace ostraline
