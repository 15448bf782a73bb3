/*
 * Opens FFmpeg's AAC encoder for checked settings and prepares the input frames that are fed to
 * it. The constructor either leaves an opened codec context or throws; configuration() then copies
 * what opening produced, and frame() recycles one AVFrame, so a returned pointer describes that
 * input only until the next call.
 */
#include "media/AacEncoder.hpp"

namespace ostraline::ffmpeg {

AacEncoder::AacEncoder(const AudioEncoderSettings& settings) {
    if (settings.sampleRate <= 0)
        throw MediaError("invalid sample rate " + std::to_string(settings.sampleRate));
    if (settings.channels != 1 && settings.channels != 2)
        throw MediaError("invalid channel count " + std::to_string(settings.channels));
    if (settings.bitRate <= 0) throw MediaError("invalid bit rate " + std::to_string(settings.bitRate));
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) throw MediaError::fromCode("no AAC encoder", AVERROR_ENCODER_NOT_FOUND);
    context_.reset(avcodec_alloc_context3(codec));
    if (!context_) throw MediaError::fromCode("cannot allocate an encoder", AVERROR(ENOMEM));
    AVCodecContext* c = context_.get();
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = settings.sampleRate;
    av_channel_layout_default(&c->ch_layout, settings.channels);
    c->bit_rate = settings.bitRate;
    c->time_base = {1, settings.sampleRate};
    // Has to be set before avcodec_open2: it asks for the codec configuration in extradata, which
    // configuration() copies.
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(c, codec, nullptr),
          "cannot open the AAC encoder for " + std::to_string(settings.sampleRate) + " Hz");
}

std::vector<std::uint8_t> AacEncoder::configuration() const {
    const AVCodecContext* c = context_.get();
    return {c->extradata, c->extradata + c->extradata_size};
}

AVFrame* AacEncoder::frame(int count, std::int64_t pts) {
    const AVCodecContext* c = context_.get();
    AVFrame* f = frame_.get();
    // Drops only this frame's own references, so buffers the encoder still holds are not
    // overwritten. The fields set next must precede av_frame_get_buffer, which sizes the planes
    // from them.
    av_frame_unref(f);
    f->nb_samples = count;
    f->format = c->sample_fmt;
    f->sample_rate = c->sample_rate;
    check(av_channel_layout_copy(&f->ch_layout, &c->ch_layout), "cannot copy a channel layout");
    check(av_frame_get_buffer(f, 0), "cannot allocate audio");
    f->pts = pts;
    return f;
}

} // namespace ostraline::ffmpeg
