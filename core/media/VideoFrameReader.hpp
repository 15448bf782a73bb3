#pragma once
// Decodes one video track of a file into BGRA frames, in presentation order, each with its
// presentation time in the track's own time base (exactly as stored: frames are never re-timed).
// One reader belongs to one thread at a time; separate readers share nothing.

#include "media/MediaAsset.hpp"
#include "media/VideoFrame.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>

namespace ostraline {

class VideoFrameReader {
public:
    struct Options {
        // The track to read (MediaTrack::index); none = the first video track.
        std::optional<int> trackIndex;
        // Start here: the first frame delivered is the one showing at `start` (the last frame whose
        // presentation time is not later), then every later frame. None = from the first frame.
        std::optional<MediaTime> start;
        // Decoder threads; 0 lets FFmpeg use every core.
        int threadCount = 0;
    };

    // Opens the file and the decoder. Throws MediaError when the file cannot be opened, has no such
    // (video) track, or its codec cannot be decoded.
    explicit VideoFrameReader(const std::filesystem::path& path)
        : VideoFrameReader(path, Options{}) {}
    VideoFrameReader(const std::filesystem::path& path, const Options& options);
    ~VideoFrameReader();
    VideoFrameReader(VideoFrameReader&&) noexcept;
    VideoFrameReader& operator=(VideoFrameReader&&) noexcept;

    const MediaTrack& track() const;
    TimeBase timeBase() const { return track().timeBase; }
    int width() const { return track().width; }
    int height() const { return track().height; }

    // The next frame, or none at the end of the track. A file cut short (its writer died mid-fragment)
    // ends at its last complete frame. Throws MediaError when the file turns out to be damaged, and
    // OperationCancelled when `stop` has been requested (checked before each packet is read).
    std::optional<VideoFrame> next(std::stop_token stop = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace ostraline
