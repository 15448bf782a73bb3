#pragma once
// Decodes one audio track of a file into 32-bit float samples, resampled to one rate (48000 Hz
// unless asked otherwise) and mixed down to one channel (the average of the source channels, so a
// tone on both channels of a stereo track keeps its level). Full scale is ±1. Non-finite samples of
// the file (NaN, infinities) come out as silence.
//
// The output follows the track's time line: sample i lies at `start + i / sampleRate` seconds, where
// `start` is the requested start (0 by default). A stretch that the file leaves without samples is
// filled with silence, samples before the start are dropped. Nothing is padded after the last sample.
// One reader belongs to one thread at a time; separate readers share nothing.

#include "media/MediaAsset.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace ostraline {

// A run of samples and where its first sample lies, in units of 1 / sampleRate.
struct AudioChunk {
    std::vector<float> samples; // interleaved when channels > 1
    MediaTime presentationTime;
};

class AudioReader {
public:
    static constexpr int defaultSampleRate = 48000;

    struct Options {
        // The track to read (MediaTrack::index); none = the first audio track.
        std::optional<int> trackIndex;
        // Where to start on the file's time line; none = 0.
        std::optional<MediaTime> start;
        int sampleRate = defaultSampleRate;
        // 1 (mixed down) or 2 (stereo: mono sources are copied to both channels).
        int channels = 1;
    };

    // Opens the file and the decoder. Throws MediaError when the file cannot be opened, has no such
    // (audio) track, or its codec cannot be decoded.
    explicit AudioReader(const std::filesystem::path& path)
        : AudioReader(path, Options{}) {}
    AudioReader(const std::filesystem::path& path, const Options& options);
    ~AudioReader();
    AudioReader(AudioReader&&) noexcept;
    AudioReader& operator=(AudioReader&&) noexcept;

    const MediaTrack& track() const;
    int sampleRate() const;
    int channels() const;

    // The next run of samples (never empty), or none at the end; a file cut short ends at its last
    // complete frame. Throws MediaError when the file turns out to be damaged, and OperationCancelled
    // when `stop` has been requested.
    std::optional<AudioChunk> next(std::stop_token stop = {});

    // Reads the rest of the track into one buffer.
    std::vector<float> readAll(std::stop_token stop = {});

    // The whole track `trackIndex` of `path` as mono float samples at 48000 Hz from time 0.
    static std::vector<float> decodeTrack(const std::filesystem::path& path, int trackIndex,
                                          std::stop_token stop = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace ostraline
