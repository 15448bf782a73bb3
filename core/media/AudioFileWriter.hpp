#pragma once
// Writes mono float samples at 48000 Hz as an M4A file: one AAC-LC track, 48000 Hz, one channel,
// 192000 bit/s, first sample at time 0. Exactly the samples given come back when the file is read
// (the encoder's priming and padding are marked in the file as not to be played). A file written
// without samples has no track at all: MPEG-4 files leave out empty tracks.
// One writer belongs to one thread at a time.

#include "media/MovieWriter.hpp"

#include <filesystem>
#include <span>
#include <stop_token>

namespace ostraline {

class AudioFileWriter {
public:
    static constexpr int sampleRate = 48000;
    static constexpr int channels = 1;
    static constexpr int bitRate = 192000;

    // Replaces any file at `path` and starts writing. Throws MediaError.
    explicit AudioFileWriter(const std::filesystem::path& path);

    // Appends samples after the ones before. Throws MediaError.
    void append(std::span<const float> samples);
    // Completes the file. Throws MediaError.
    void finish();

    // The whole job in one call; checks `stop` between chunks of 16384 samples and throws MediaError
    // with Kind::cancelled when it is requested (the partial file is left for the caller).
    static void write(const std::filesystem::path& path, std::span<const float> samples,
                      std::stop_token stop = {});

private:
    MovieWriter writer_;
    MovieWriter::TrackId track_ = 0;
};

} // namespace ostraline
