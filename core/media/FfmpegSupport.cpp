/*
 * Wraps FFmpeg's C calls in owning pointers and exceptions, and holds the steps that readers
 * share. A track is taken through openInput(), chooseTrack(), describeTrack() and openDecoder(),
 * then fed by readPacket(). Failures generally surface as MediaError, but encode() returns the
 * encoder's code and readPacket() takes some errors for the end of the file. The only state kept
 * between calls is the log level, set once.
 */
#include "media/FfmpegSupport.hpp"

#include <algorithm>
#include <mutex>

namespace ostraline::ffmpeg {

void initialise() {
    static std::once_flag once;
    // The log level is global to the process, so it also governs other users of the same FFmpeg
    // libraries. Messages of fatal level and worse still appear.
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // A code that FFmpeg does not know is shown as its number.
    if (av_strerror(code, text, sizeof text) < 0) return "error " + std::to_string(code);
    return text;
}

int check(int code, const std::string& context) {
    if (code < 0) throw MediaError::fromCode(context, code);
    return code;
}

FramePtr makeFrame() {
    FramePtr frame(av_frame_alloc());
    if (!frame) throw MediaError::fromCode("cannot allocate a frame", AVERROR(ENOMEM));
    return frame;
}

PacketPtr makePacket() {
    PacketPtr packet(av_packet_alloc());
    if (!packet) throw MediaError::fromCode("cannot allocate a packet", AVERROR(ENOMEM));
    return packet;
}

// One frame may yield no packet or several, so the encoder is emptied after each send. This also
// makes room for the next frame, which is why a refusal by avcodec_send_frame() is not retried but
// returned as an error.
int encode(AVCodecContext* encoder, const AVFrame* frame, AVPacket* packet,
           const std::function<void(AVPacket*)>& take) {
    int rc = avcodec_send_frame(encoder, frame);
    if (rc < 0) return rc;
    for (;;) {
        rc = avcodec_receive_packet(encoder, packet);
        // EAGAIN means that the encoder wants another frame, EOF that it is drained after a null
        // frame; both are normal ends.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
        if (rc < 0) return rc;
        // The next avcodec_receive_packet() clears the packet, so `take` must move or reference
        // whatever it wants to keep.
        take(packet);
    }
}

// For example, 1001 units of 1/30000 s are 1601.6 units of 1/48000 s and become 1602. PASS_MINMAX
// lets INT64_MIN and INT64_MAX through unchanged, so AV_NOPTS_VALUE stays recognisable.
std::int64_t rescale(std::int64_t value, AVRational from, AVRational to) {
    return av_rescale_q_rnd(value, from, to,
                            static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

InputPtr openInput(const std::filesystem::path& path) {
    initialise();
    AVFormatContext* raw = nullptr;
    const std::string name = path.string();
    int rc = avformat_open_input(&raw, name.c_str(), nullptr, nullptr);
    if (rc < 0) throw MediaError::fromCode("cannot open " + name, rc);
    // Ownership starts only here because avformat_open_input() frees the context itself when it
    // fails.
    InputPtr input(raw);
    rc = avformat_find_stream_info(input.get(), nullptr);
    if (rc < 0) throw MediaError::fromCode("cannot read the tracks of " + name, rc);
    return input;
}

bool readPacket(AVFormatContext* input, AVPacket* packet, const std::string& where) {
    const int rc = av_read_frame(input, packet);
    if (rc == AVERROR_EOF) return false;
    // The file ended where data was still expected, without a read error of the file itself.
    const bool cutShort = input->pb && avio_feof(input->pb) && input->pb->error == 0;
    if (rc < 0) {
        if (cutShort) return false;
        throw MediaError::fromCode("cannot read " + where, rc);
    }
    // A demuxer may hand over a partial packet marked corrupt instead of failing. It counts as the
    // end only when the file has run out; a corrupt packet elsewhere still goes to the caller. It
    // is released here because callers expect no packet with false.
    if ((packet->flags & AV_PKT_FLAG_CORRUPT) && cutShort) {
        av_packet_unref(packet);
        return false;
    }
    return true;
}

std::string fourCC(std::uint32_t tag) {
    if (tag == 0) return {};
    std::string text;
    for (int i = 0; i < 4; ++i) {
        // The first character sits in the lowest byte: 0x31637668 reads as "hvc1". One unprintable
        // byte makes the whole result empty, so numeric tags do not turn into garbage text.
        const char c = static_cast<char>((tag >> (8 * i)) & 0xff);
        if (c < 0x20 || c > 0x7e) return {};
        text += c;
    }
    return text;
}

static std::map<std::string, std::string> tagsOf(const AVDictionary* dictionary) {
    std::map<std::string, std::string> tags;
    const AVDictionaryEntry* entry = nullptr;
    // Passing the previous entry back in steps through the dictionary; if a key occurs twice, the
    // later value stays.
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)))
        tags[entry->key] = entry->value;
    return tags;
}

MediaTimeRange presentedRange(std::int64_t start, std::int64_t duration, TimeBase tb) {
    // What lies before zero (an encoder's priming that no edit list hides) is never presented.
    if (start < 0) {
        // Must run before start is reset, as it uses the negative value: start -1024 with duration
        // 48000 gives 0 and 46976. A track wholly before zero ends up with duration 0.
        duration = std::max<std::int64_t>(0, duration + start);
        start = 0;
    }
    return {{start, tb}, {duration, tb}};
}

MediaType mediaTypeOf(const AVStream* stream) {
    switch (stream->codecpar->codec_type) {
    // Cover art of a music file is a picture, not a video track.
    case AVMEDIA_TYPE_VIDEO:
        return stream->disposition & AV_DISPOSITION_ATTACHED_PIC ? MediaType::other : MediaType::video;
    case AVMEDIA_TYPE_AUDIO:
        return MediaType::audio;
    default:
        return MediaType::other;
    }
}

MediaTrack describeTrack(AVFormatContext* input, int index) {
    const AVStream* stream = input->streams[index];
    const AVCodecParameters* par = stream->codecpar;
    MediaTrack track;
    track.index = index;
    track.type = mediaTypeOf(stream);
    track.codecName = avcodec_get_name(par->codec_id);
    track.codecTag = fourCC(par->codec_tag);
    track.timeBase = toTimeBase(stream->time_base);
    const std::int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    // An unknown duration becomes 0, which MediaAsset::open() takes as the sign to measure the
    // track by its packets.
    const std::int64_t duration = stream->duration == AV_NOPTS_VALUE ? 0 : stream->duration;
    track.timeRange = presentedRange(start, duration, track.timeBase);
    track.frameCount = stream->nb_frames;
    track.bitRate = par->bit_rate;
    track.tags = tagsOf(stream->metadata);
    if (track.type == MediaType::video) {
        track.width = par->width;
        track.height = par->height;
        AVRational rate = stream->avg_frame_rate;
        // Falls back to FFmpeg's guessed rate when there is no average; if neither is usable,
        // frameRate stays {0, 1}. TimeBase merely carries the fraction here: 30000/1001 is frames
        // per second, not a unit of time.
        if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
        if (rate.num > 0 && rate.den > 0) track.frameRate = toTimeBase(rate);
        const auto format = static_cast<AVPixelFormat>(par->format);
        // An unknown format has no descriptor, which leaves pixelFormat empty and hasAlpha false.
        if (const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format)) {
            track.pixelFormat = desc->name;
            track.hasAlpha = (desc->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
        }
    } else if (track.type == MediaType::audio) {
        track.sampleRate = par->sample_rate;
        track.channels = par->ch_layout.nb_channels;
    }
    return track;
}

int chooseTrack(AVFormatContext* input, const std::optional<int>& wanted, AVMediaType type,
                const std::filesystem::path& path) {
    const char* kind = type == AVMEDIA_TYPE_VIDEO ? "video" : "audio";
    const MediaType wantedType = type == AVMEDIA_TYPE_VIDEO ? MediaType::video : MediaType::audio;
    if (wanted) {
        if (*wanted < 0 || *wanted >= static_cast<int>(input->nb_streams))
            throw MediaError(path.string() + " has no track " + std::to_string(*wanted));
        // Cover art is refused here even when asked for by index, since mediaTypeOf() counts it as
        // other; the search below passes over it likewise.
        if (mediaTypeOf(input->streams[*wanted]) != wantedType)
            throw MediaError("track " + std::to_string(*wanted) + " of " + path.string() + " is not " + kind);
        return *wanted;
    }
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (mediaTypeOf(input->streams[i]) == wantedType) return static_cast<int>(i);
    throw MediaError(path.string() + " has no " + kind + " track");
}

CodecContextPtr openDecoder(AVFormatContext* input, int index, int threadCount,
                            const std::filesystem::path& path) {
    const AVCodecParameters* par = input->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    const std::string where = "track " + std::to_string(index) + " of " + path.string();
    if (!codec)
        throw MediaError::fromCode("no decoder for " + std::string(avcodec_get_name(par->codec_id)) + " in " +
                                       where,
                                   AVERROR_DECODER_NOT_FOUND);
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) throw MediaError::fromCode("cannot allocate a decoder", AVERROR(ENOMEM));
    check(avcodec_parameters_to_context(context.get(), par), "cannot set up the decoder of " + where);
    // Tells the decoder the unit of packet timestamps, which it needs to adjust them, for instance
    // when it trims priming samples.
    context->pkt_timebase = input->streams[index]->time_base;
    // Like the parameters above, this must be set before avcodec_open2() to take effect; 0 lets
    // FFmpeg choose the number of threads.
    context->thread_count = threadCount;
    check(avcodec_open2(context.get(), codec, nullptr), "cannot open the decoder of " + where);
    return context;
}

} // namespace ostraline::ffmpeg
