#pragma once
// Finds the long pauses in the voice of a recording and returns them as a time map whose removals
// are those pauses, in source seconds. The voice is the second audio track of a movie with two or
// more, else its only one.
//
// A value without state; make one where needed. detect(source, settings) blocks while it decodes
// the whole voice track into memory (192 000 bytes a second); the analysis is a pure function and
// runs on any thread.

#include "model/AudioSettings.hpp"
#include "model/TimeMap.hpp"

#include <filesystem>
#include <span>
#include <vector>

namespace ostraline {

struct SilenceDetector {
    // The pauses of the movie's voice over the movie's duration. No audio track, no samples or
    // trimming switched off give the identity map; the movie is opened and decoded all the same, and
    // errors of opening (MediaError) and decoding (AudioRenderer::RenderError) are thrown unchanged.
    TimeMap detect(const std::filesystem::path& source, const SilenceTrim& settings) const;

    // The analysis: 20 ms windows, the 90th-percentile window peak as the reference level, quiet
    // windows below max(threshold, 0.001) × reference, each run of quiet windows less the padding
    // on both sides, kept when at least minimumSilence long. `sampleRate` is positive and finite.
    static TimeMap detect(std::span<const float> in, double sampleRate, const SilenceTrim& settings,
                          double duration);
};

} // namespace ostraline
