#pragma once
// Private to the media layer: an open input with one decoded track, handing out decoded frames in
// presentation order. Shared by the video and audio readers.
#ifndef OSTRALINE_INSIDE_MEDIA
#error "media/DecoderLoop.hpp is internal to ostraline::media"
#endif

#include "media/FfmpegSupport.hpp"

#include <filesystem>
#include <optional>
#include <stop_token>

namespace ostraline::ffmpeg {

class DecoderLoop {
public:
    DecoderLoop(const std::filesystem::path& path, const std::optional<int>& trackIndex, AVMediaType type,
                int threadCount);

    AVFormatContext* input() const { return input_.get(); }
    AVStream* stream() const { return input_->streams[index_]; }
    AVCodecContext* decoder() const { return decoder_.get(); }
    const MediaTrack& track() const { return track_; }

    // Moves to the last key frame at or before `time` (in the stream's time base). A file that cannot
    // seek is read from its start.
    void seek(std::int64_t time);
    // The next decoded frame into `frame`, or false at the end of the track.
    bool next(AVFrame& frame, const std::stop_token& stop);

private:
    std::filesystem::path path_;
    InputPtr input_;
    int index_ = 0;
    CodecContextPtr decoder_;
    MediaTrack track_;
    PacketPtr packet_;
    bool packetPending_ = false;
    bool flushed_ = false;
};

} // namespace ostraline::ffmpeg
