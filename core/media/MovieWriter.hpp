#pragma once
// Writes a movie (QuickTime or MPEG-4) or an M4A audio file: video encoded from BGRA frames, audio
// encoded as AAC from float samples, or audio packets copied unchanged from another file.
//
// Use: add every track, start(), append, finish(). Packets of all tracks are interleaved by time in
// the file. Each track's timestamps must increase strictly. An existing file at the path is replaced
// when start() opens it. Any failure throws MediaError; after a failure every further call throws too.
//
// Threads: set-up (add…Track, start) and finish() from one thread. Between start() and finish(),
// appends to different tracks may come from different threads at the same time (each track's
// encoder has its own lock, the file one more); appends to one track are serialized. cancel() may
// come from any thread at any time, appends under way included: it waits for a packet being
// written, and every append or finish() after it throws MediaError.

#include "media/MediaTime.hpp"
#include "media/PacketReader.hpp"
#include "media/VideoFrame.hpp"

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ostraline {

enum class ContainerFormat {
    quickTime, // .mov
    mpeg4,     // .mp4
    m4a,       // .m4a, audio only
};

enum class VideoCodec {
    h264,       // libx264, 4:2:0 8-bit
    hevc,       // libx265, 4:2:0 8-bit, stored with the tag "hvc1"
    prores4444, // prores_ks profile 4444, 4:4:4 10-bit with the frames' alpha
};

struct VideoSettings {
    VideoCodec codec = VideoCodec::h264;
    int width = 0; // pixels; frames passed in must have this size
    int height = 0;
    // The unit of the presentation times given to appendVideo; the track stores them unchanged
    // (the container may store them in a finer unit of the same times).
    TimeBase timeBase{1, 600};
    // The expected frame rate (frames per second as a fraction), a hint for rate control and for the
    // track's stated rate; {0, 1} = not known.
    TimeBase frameRate{0, 1};
    // Encoder threads; 0 = one per core.
    int threadCount = 0;
    // libx264/libx265 speed preset ("ultrafast" … "veryslow"); empty = the encoder's default.
    // ProRes ignores it.
    std::string speedPreset = {};
    // H.264 and HEVC: a keyframe (IDR) every this many frames. With a frame rate, they are counted
    // on the time line from time zero: the first frame in each stretch of that many frame
    // durations is a keyframe, so frames left out (a recorder that skipped a grab) do not move
    // later keyframes off the grid; without one, every this many frames appended. GOPs are closed
    // and no other keyframe comes in between (none at scene cuts; only a stretch given more frames
    // than the interval gets one more), so decoding can start at any keyframe and never needs more
    // than this many frames. 0 = the encoder's defaults (x264 and x265: up to 250 frames apart,
    // more at scene cuts). ProRes, all keyframes, ignores it.
    int keyframeInterval = 0;
};

struct AudioEncoderSettings {
    int sampleRate = 48000; // Hz; the samples given must already be at this rate
    int channels = 1;       // 1 or 2; samples are interleaved
    int bitRate = 192000;   // bit/s
};

class MovieWriter {
public:
    using TrackId = int;

    struct Options {
        // Write a fragmented movie (a header up front, then self-contained fragments of about a
        // second each, flushed to disk as they are completed): a writer that dies leaves a file
        // that still reads up to its last complete fragment. Unlike the plain layout, fragments do
        // not mark the padding of the AAC encoder's last frame: up to 1023 silent samples follow
        // the last one written.
        bool fragmented = false;
    };

    MovieWriter(const std::filesystem::path& path, ContainerFormat container)
        : MovieWriter(path, container, Options{}) {}
    MovieWriter(const std::filesystem::path& path, ContainerFormat container, const Options& options);
    // Without finish() the file is closed as it is (like cancel()).
    ~MovieWriter();
    MovieWriter(MovieWriter&&) noexcept;
    MovieWriter& operator=(MovieWriter&&) noexcept;

    // Adds a video track encoded with `settings`. Throws when the encoder is missing or refuses the
    // settings, or the container takes no video (m4a).
    TrackId addVideoTrack(const VideoSettings& settings);
    // Adds an AAC track fed with float samples through appendAudio.
    TrackId addAudioTrack(const AudioEncoderSettings& settings);
    // Whether `format`'s packets can be stored unchanged in `container`.
    static bool canPassThrough(ContainerFormat container, const EncodedTrackFormat& format);
    // Adds a track whose packets (from a PacketReader on a track of that format) are copied
    // unchanged, timestamps included. Throws when the container cannot store that codec.
    TrackId addPassthroughTrack(const EncodedTrackFormat& format);

    // Opens the file and writes its header. Throws when there is no track or the file cannot be made.
    void start();

    // Converts and encodes one frame shown from `presentationTime` (any time base; it is rescaled to
    // the track's). The pixels are copied before the call returns. Throws when the size differs from
    // the track's or the time is not later than the previous frame's.
    void appendVideo(TrackId track, const BgraView& frame, MediaTime presentationTime);
    void appendVideo(TrackId track, const VideoFrame& frame) {
        appendVideo(track, frame.view(), frame.presentationTime());
    }

    // Encodes interleaved float samples (±1 full scale) whose first sample lies at `presentationTime`
    // on the movie's time line. Samples before time 0 or before the end of earlier samples are
    // dropped; a gap after the end of earlier samples is filled with silence, so the track keeps its
    // place against the video.
    void appendAudio(TrackId track, std::span<const float> samples, MediaTime presentationTime);
    // Appends samples directly after the previous ones (the first at time 0).
    void appendAudio(TrackId track, std::span<const float> samples);

    // Copies a packet to a pass-through track with its own timestamps.
    void appendPacket(TrackId track, const Packet& packet);

    // Ends a track: flushes its encoder; further appends to it throw. finish() does this for every
    // track not yet finished.
    void finishTrack(TrackId track);
    // Ends every track, writes the index and closes the file. Throws when writing fails.
    void finish();
    // Stops writing and closes the file as it is, without an index (a fragmented movie stays
    // readable up to its last fragment). Never throws; the file is not removed. No effect after
    // finish().
    void cancel() noexcept;

    bool isStarted() const;
    bool isFinished() const;

    // Whether libx265 accepts a pixel format with alpha (none does in x265 3.5, as in Debian 12):
    // without it an HEVC file with alpha cannot be written.
    static bool hevcEncoderAcceptsAlpha();
    // Whether the encoder for `codec` is present in this FFmpeg.
    static bool isEncoderAvailable(VideoCodec codec);
    // The `ffmpeg` tool options that encode like addVideoTrack(settings) does ("-c:v", "libx264",
    // "-pix_fmt", …), for comparing against the tool.
    static std::vector<std::string> toolArguments(const VideoSettings& settings);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace ostraline
