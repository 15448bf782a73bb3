#pragma once
// Internal to the export library: the media layer as the exporter uses it — the recording's
// tracks, its decoded frames, and the movie being written with its audio, behind one small
// interface so that the pipeline's stages see only what they need.
#ifndef OSTRALINE_INSIDE_EXPORT
#error "export/ExportMedia.hpp is internal to ostraline::export"
#endif

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace ostraline::exportmedia {

// What the exporter needs to know about a recorded movie. Throws MediaError when it cannot be read.
struct RecordingTracks {
    bool hasVideo = false;
    int width = 0;
    int height = 0;
    int audioTracks = 0;
};
RecordingTracks probeRecording(const std::filesystem::path& path);

// An owned BGRA picture (straight alpha, top row first). Move-only; one thread at a time.
class Picture {
public:
    Picture();
    ~Picture();
    Picture(Picture&&) noexcept;
    Picture& operator=(Picture&&) noexcept;

    // Throws MediaError when the size is not positive or memory runs out.
    static Picture allocate(int width, int height);

    bool isEmpty() const;
    int width() const;
    int height() const;
    int stride() const;
    const std::uint8_t* data() const;
    std::uint8_t* data();
    std::size_t byteCount() const {
        return static_cast<std::size_t>(stride()) * static_cast<std::size_t>(height());
    }

    struct Impl;
    Impl* impl() const { return impl_.get(); }
    explicit Picture(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

// A decoded frame of the recording and its presentation time in seconds of source time.
struct SourceFrame {
    Picture picture;
    double time = 0;
};

// The recording's first video track, decoded to BGRA in presentation order.
class FrameSource {
public:
    // Throws MediaError when the file or its decoder cannot be opened.
    explicit FrameSource(const std::filesystem::path& path);
    ~FrameSource();
    // The next frame or none at the end. Throws MediaError, or OperationCancelled once `stop` is requested.
    std::optional<SourceFrame> next(std::stop_token stop);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

enum class OutputCodec { h264, hevc, prores4444 };

// The exported movie: one encoded video track at a fixed frame rate and any number of audio tracks
// copied from files, interleaved as they are written. Every failure throws MediaError.
class MovieOutput {
public:
    MovieOutput(const std::filesystem::path& path, bool quickTime);
    ~MovieOutput();

    void addVideo(OutputCodec codec, int width, int height, double frameRate);
    // Audio track `ordinal` (0 = the file's first audio track) of `file`: its packets are stored as
    // they are where the container takes the codec, otherwise it is decoded and encoded as AAC at
    // 48000 Hz, 2 channels, 160000 bit/s.
    void addAudio(const std::filesystem::path& file, int ordinal);
    void start();

    // Frame `index` is shown from index ÷ frameRate seconds; the times are kept on a 1/90000 s time
    // base and increase strictly.
    void appendVideo(const Picture& picture, std::int64_t index);
    // Writes every audio packet or run of samples that starts before `seconds`.
    void writeAudioUntil(double seconds, std::stop_token stop);
    // Ends the video track, writes what audio is left, the index, and closes the file.
    void finish(std::stop_token stop);
    // Stops writing; the file stays as it is. Never throws.
    void cancel() noexcept;

    // Whether the HEVC encoder here takes a pixel format with alpha.
    static bool hevcAcceptsAlpha();
    // The `ffmpeg` tool's options that encode video exactly as addVideo does.
    static std::vector<std::string> toolArguments(OutputCodec codec, int width, int height, double frameRate);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace ostraline::exportmedia
