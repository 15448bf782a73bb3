#pragma once
// Internal to the captions library (its tests reach it too): reading the audio to recognise through the media
// layer, as the 16-bit samples the recogniser takes.
#ifndef OSTRALINE_INSIDE_CAPTIONS
#error "captions/TranscriptionAudio.hpp is internal to ostraline::captions"
#endif

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

namespace ostraline {

struct TranscriptionAudio {
    // The stream index of the file's first audio track, or none. Throws MediaError when the file
    // cannot be opened.
    static std::optional<int> firstAudioTrack(const std::filesystem::path& path);
    // The track as 16-bit mono samples at `sampleRate`, from time 0. Throws MediaError, and
    // OperationCancelled when `stop` is requested.
    static std::vector<std::int16_t> decode(const std::filesystem::path& path, int trackIndex, int sampleRate,
                                            std::stop_token stop);
    // Appends `more` as 16-bit samples: clipped to full scale, a non-finite sample as silence. When
    // `samples` must grow it at least doubles, so that appending a whole track chunk by chunk copies
    // each sample a bounded number of times.
    static void append(std::vector<std::int16_t>& samples, std::span<const float> more);
};

} // namespace ostraline
