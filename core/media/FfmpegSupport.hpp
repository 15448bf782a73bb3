#pragma once
// Private to the media layer: the FFmpeg headers and small RAII helpers shared by its sources.
// Never include this from a public header.
#ifndef OSTRALINE_INSIDE_MEDIA
#error "media/FfmpegSupport.hpp is internal to ostraline::media"
#endif

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "media/MediaAsset.hpp"
#include "media/MediaError.hpp"
#include "media/MediaTime.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace ostraline::ffmpeg {

struct InputDeleter {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};
struct SwrDeleter {
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct CodecParametersDeleter {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
struct FifoDeleter {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

using InputPtr = std::unique_ptr<AVFormatContext, InputDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, CodecParametersDeleter>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FifoDeleter>;

// Quiets FFmpeg's own console output once per process: failures reach callers as MediaError.
void initialise();

std::string errorText(int code);
// Throws MediaError "<context>: <av_strerror>" when `code` is negative; returns it otherwise.
int check(int code, const std::string& context);

FramePtr makeFrame();
PacketPtr makePacket();

// Sends `frame` (null: the end of the input) to `encoder` and calls `take` with each packet that
// comes out, in `packet` (the caller's, reused). Returns 0, or the encoder's negative error code;
// what `take` throws passes through.
int encode(AVCodecContext* encoder, const AVFrame* frame, AVPacket* packet,
           const std::function<void(AVPacket*)>& take);

inline TimeBase toTimeBase(AVRational r) {
    return {r.num, r.den};
}
inline AVRational toRational(TimeBase tb) {
    return {tb.num, tb.den};
}
// A time in another time base, rounded to the nearest unit.
std::int64_t rescale(std::int64_t value, AVRational from, AVRational to);

// Opens a file for reading and reads its stream information. Throws MediaError naming the file.
InputPtr openInput(const std::filesystem::path& path);
// The next packet of `input` into `packet`, or false at the end of the file. A file cut short (its
// writer was killed mid-fragment) ends at its last complete packet: the packet cut off by the end of
// the file, and what the demuxer reports about samples beyond it, count as the end. Other failures
// throw MediaError "cannot read <where>: …".
bool readPacket(AVFormatContext* input, AVPacket* packet, const std::string& where);
// The part of [start, start + duration) from time zero on.
MediaTimeRange presentedRange(std::int64_t start, std::int64_t duration, TimeBase tb);
// Video, audio, or other (cover art counts as other).
MediaType mediaTypeOf(const AVStream* stream);
// Describes stream `index` of an open input.
MediaTrack describeTrack(AVFormatContext* input, int index);
// The stream index of the track to read: `wanted` if given and of `type`, else the first of `type`.
int chooseTrack(AVFormatContext* input, const std::optional<int>& wanted, AVMediaType type,
                const std::filesystem::path& path);
// Opens a decoder for stream `index`.
CodecContextPtr openDecoder(AVFormatContext* input, int index, int threadCount,
                            const std::filesystem::path& path);

std::string fourCC(std::uint32_t tag);

} // namespace ostraline::ffmpeg
