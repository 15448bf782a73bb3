#pragma once
// Writes mono float samples at 48000 Hz as an M4A file: one AAC-LC track, 48000 Hz, one channel,
// 192000 bit/s, first sample at time 0. Exactly the samples given come back when the file is read
// (the encoder's priming and padding are marked in the file as not to be played). A file written
// without samples has no track at all: MPEG-4 files leave out empty tracks.
//
// Long inputs are encoded on several threads: the samples are cut at frame boundaries into segments
// of about 20 s, each encoded by its own encoder that starts a few frames early (and runs a few
// frames on) so that the frames at the cut overlap correctly; the file holds one continuous track.
// Inputs shorter than two segments go through one encoder. append() may wait while earlier
// segments are encoded, so that memory stays bounded.
// One writer belongs to one thread at a time.

#include <filesystem>
#include <memory>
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
    // Without finish() the encoding stops and the partial file is closed as it is.
    ~AudioFileWriter();
    AudioFileWriter(AudioFileWriter&&) noexcept;
    AudioFileWriter& operator=(AudioFileWriter&&) noexcept;

    // Appends samples after the ones before. Throws MediaError.
    void append(std::span<const float> samples);
    // Completes the file. Throws MediaError; when `stop` is requested while the last segments are
    // encoded, removes the partial file and throws OperationCancelled.
    void finish(std::stop_token stop = {});

    // The whole job in one call, each sample multiplied by `gain` as it is handed over; checks
    // `stop` between chunks of 16384 samples and while encoding, and throws OperationCancelled when
    // it is requested (the partial file removed).
    static void write(const std::filesystem::path& path, std::span<const float> samples,
                      std::stop_token stop = {}, float gain = 1.0f);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace ostraline
