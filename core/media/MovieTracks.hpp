#pragma once
// Private to the media layer: the tracks of a MovieWriter, one type per kind — video encoded from
// BGRA, AAC encoded from float samples, packets copied unchanged. Each writes its packets into the
// shared Muxer. Appends to one track are serialized by the track's own lock; a finished track takes
// no more.
#ifndef OSTRALINE_INSIDE_MEDIA
#error "media/MovieTracks.hpp is internal to ostraline::media"
#endif

#include "media/AacEncoder.hpp"
#include "media/BgraConverter.hpp"
#include "media/MovieWriter.hpp"
#include "media/Muxer.hpp"

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostraline::ffmpeg {

class MovieTrack {
public:
    virtual ~MovieTrack() = default;
    MovieTrack(const MovieTrack&) = delete;
    MovieTrack& operator=(const MovieTrack&) = delete;

    // Ends the track: flushes what its encoder holds into the file. Later appends throw.
    void finish(Muxer& muxer);

protected:
    explicit MovieTrack(int id)
        : id_(id) {}
    // The track's lock, once the track is known to take more.
    std::unique_lock<std::mutex> lockOpen();
    // Sends `frame` (null: the end) to `encoder` and writes what comes out; an encoder failure is a
    // failure of the file.
    void encode(Muxer& muxer, AVCodecContext* encoder, const AVFrame* frame);
    virtual void flush(Muxer&) {}

    const int id_;
    AVStream* stream_ = nullptr; // added once the encoder is open, so a refused track adds none
    PacketPtr packet_ = makePacket();

private:
    std::mutex mutex_;
    bool finished_ = false; // under mutex_
};

class VideoTrack final : public MovieTrack {
public:
    // Opens the encoder for `settings` and adds the track to `muxer`. Throws MediaError.
    VideoTrack(Muxer& muxer, int id, const VideoSettings& settings);

    void append(Muxer& muxer, const BgraView& frame, MediaTime presentationTime);

    static bool encoderAvailable(VideoCodec codec);
    static std::vector<std::string> toolArguments(const VideoSettings& settings);

private:
    void flush(Muxer& muxer) override;
    // Whether the frame at `pts` is the first of a stretch of the keyframe grid.
    bool startsStretch(std::int64_t pts);

    CodecContextPtr encoder_;
    BgraConverter converter_;
    FramePtr picture_;
    std::optional<std::int64_t> lastPts_;
    int keyframeInterval_ = 0;                // frames; 0 = the encoder places keyframes
    AVRational frameSlot_{0, 1};              // one frame's duration; {0, 1} = no frame rate
    std::optional<std::int64_t> lastStretch_; // of keyframeInterval_ frame durations, of the last keyframe
};

class AudioTrack final : public MovieTrack {
public:
    // Opens the AAC encoder and adds the track to `muxer`. Throws MediaError.
    AudioTrack(Muxer& muxer, int id, const AudioEncoderSettings& settings);

    // Interleaved samples from `presentationTime`, or right after the ones before without one.
    void append(Muxer& muxer, std::span<const float> samples, std::optional<MediaTime> presentationTime);

private:
    void flush(Muxer& muxer) override;
    // Buffers `count` samples per channel of `planes` for the encoder.
    void buffer(Muxer& muxer, void* const* planes, std::int64_t count);
    // Encodes the whole frames buffered, and with `all` the rest too.
    void encodeBuffered(Muxer& muxer, bool all);

    AacEncoder encoder_;
    FifoPtr fifo_;
    int channels_ = 0;
    std::int64_t nextSample_ = 0;     // where the next given sample belongs on the track, in 1 / rate
    std::int64_t encodedSamples_ = 0; // samples handed to the encoder so far
};

class PassthroughTrack final : public MovieTrack {
public:
    // Adds a track of `format` to `muxer`; the caller has checked that the container stores it.
    PassthroughTrack(Muxer& muxer, int id, const EncodedTrackFormat& format);

    void append(Muxer& muxer, const Packet& packet);
};

} // namespace ostraline::ffmpeg
