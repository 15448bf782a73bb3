/*
 * Turns BGRA pictures, float samples and ready-made packets into packets of a shared muxer. A
 * track's constructor sets up its encoder, if it has one, and then adds its stream; each append
 * takes the track's lock through lockOpen and hands frames to MovieTrack::encode or a packet
 * straight to Muxer::write. finish ends a track once, under the same lock, by draining its
 * encoder. The helpers at the top derive encoder settings from VideoSettings, and both
 * openVideoEncoder and toolArguments use them, so that the encoder and the command-line arguments
 * agree.
 */
#include "media/MovieTracks.hpp"

#include "media/PacketImpl.hpp"

#include <algorithm>
#include <thread>

namespace ostraline::ffmpeg {

namespace {

const char* encoderName(VideoCodec codec) {
    switch (codec) {
    case VideoCodec::h264:
        return "libx264";
    case VideoCodec::hevc:
        return "libx265";
    case VideoCodec::prores4444:
        return "prores_ks";
    }
    // Reached only by a value outside the enumerators.
    return "libx264";
}

// ProRes 4444 keeps alpha and full chroma at 10 bits; the other two encode 8-bit 4:2:0 without
// alpha.
AVPixelFormat encoderPixelFormat(VideoCodec codec) {
    return codec == VideoCodec::prores4444 ? AV_PIX_FMT_YUVA444P10LE : AV_PIX_FMT_YUV420P;
}

// libx264 left to itself starts far more lookahead and frame threads than cores.
int encoderThreads(const VideoSettings& settings) {
    if (settings.threadCount > 0) return settings.threadCount;
    // hardware_concurrency may return 0 when the count is unknown, hence the lower bound of 1; 32
    // cores give 16 threads. The 0 returned for other codecs leaves the choice to the encoder.
    if (settings.codec == VideoCodec::h264)
        return static_cast<int>(std::max(1u, std::min(std::thread::hardware_concurrency(), 16u)));
    return 0;
}

// ProRes is left out because each of its frames is a keyframe already.
bool hasKeyframeGrid(const VideoSettings& settings) {
    return settings.keyframeInterval > 0 && settings.codec != VideoCodec::prores4444;
}

// The x264-params / x265-params text for `settings`, empty when the encoder's defaults hold. With
// an interval, scene cuts add no keyframes: each would restart the count and move every later
// keyframe off the interval. x265 opens its GOPs unless told not to.
std::string encoderParameters(const VideoSettings& settings) {
    // HEVC with an interval of 48 gives "log-level=error:keyint=48:scenecut=0:open-gop=0"; H.264
    // gives the same without the log level, and ProRes gives nothing.
    std::string parameters;
    if (settings.codec == VideoCodec::hevc) parameters = "log-level=error";
    if (hasKeyframeGrid(settings)) {
        if (!parameters.empty()) parameters += ':';
        parameters += "keyint=" + std::to_string(settings.keyframeInterval) + ":scenecut=0:open-gop=0";
    }
    return parameters;
}

// ProRes would get the x264 name here, but encoderParameters returns no text for it and both
// callers then skip the option.
const char* encoderParametersOption(VideoCodec codec) {
    return codec == VideoCodec::hevc ? "x265-params" : "x264-params";
}

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Refuses settings the encoder named for them cannot take.
void checkVideoSettings(const VideoSettings& settings) {
    if (settings.width <= 0 || settings.height <= 0)
        throw MediaError("invalid video size " + sizeText(settings.width, settings.height));
    // 4:2:0 stores one chroma sample per 2×2 pixels, so an odd side does not divide.
    if (settings.codec != VideoCodec::prores4444 && (settings.width % 2 || settings.height % 2))
        throw MediaError(std::string(encoderName(settings.codec)) + " needs an even width and height, not " +
                         sizeText(settings.width, settings.height));
    if (!settings.timeBase.isValid()) throw MediaError("invalid video time base");
    if (settings.keyframeInterval < 0)
        throw MediaError("invalid keyframe interval " + std::to_string(settings.keyframeInterval));
}

CodecContextPtr openVideoEncoder(const AVCodec* codec, const VideoSettings& settings, bool globalHeader) {
    CodecContextPtr encoder(avcodec_alloc_context3(codec));
    if (!encoder) throw MediaError::fromCode("cannot allocate an encoder", AVERROR(ENOMEM));
    AVCodecContext* c = encoder.get();
    c->width = settings.width;
    c->height = settings.height;
    c->pix_fmt = encoderPixelFormat(settings.codec);
    c->time_base = toRational(settings.timeBase);
    if (settings.frameRate.isValid()) c->framerate = toRational(settings.frameRate);
    c->thread_count = encoderThreads(settings);
    // The VideoTrack constructor copies these four values to picture_, and toolArguments passes
    // the same ones, so a change here has to be made there too.
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    c->color_range = AVCOL_RANGE_MPEG;
    // Containers such as MP4 keep the codec's headers once, in the track's description, not in
    // front of keyframes.
    if (globalHeader) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (!settings.speedPreset.empty() && settings.codec != VideoCodec::prores4444)
        av_dict_set(&options, "preset", settings.speedPreset.c_str(), 0);
    if (const std::string parameters = encoderParameters(settings); !parameters.empty())
        av_dict_set(&options, encoderParametersOption(settings.codec), parameters.c_str(), 0);
    // A frame marked as an I frame becomes an IDR frame, not an I frame that later frames may
    // look past.
    if (hasKeyframeGrid(settings)) av_dict_set(&options, "forced-idr", "1", 0);
    if (settings.codec == VideoCodec::prores4444) av_dict_set(&options, "profile", "4444", 0);
    const int rc = avcodec_open2(c, codec, &options);
    // avcodec_open2 leaves entries it did not use in the dictionary, so it is freed before either
    // way out.
    av_dict_free(&options);
    if (rc < 0)
        throw MediaError::fromCode(std::string("cannot open the ") + encoderName(settings.codec) +
                                       " encoder for " + sizeText(settings.width, settings.height),
                                   rc);
    return encoder;
}

} // namespace

// --- every track ---

void MovieTrack::finish(Muxer& muxer) {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    // Set before the flush, so that if the flush throws, a second finish returns at once and does
    // not drain the encoder again.
    finished_ = true;
    flush(muxer);
}

// The check is made under the lock, and the caller must hold the returned lock for the whole
// append; otherwise finish could drain the encoder between the check and the frame.
std::unique_lock<std::mutex> MovieTrack::lockOpen() {
    std::unique_lock lock(mutex_);
    if (finished_) throw MediaError("track " + std::to_string(id_) + " has finished");
    return lock;
}

// Runs with mutex_ held by append or finish, since packet_ is reused from call to call. mutex_ is
// not recursive, so neither this nor a flush may lock it again. Packets come out in the encoder's
// time base, which goes along with them because the stream's may change when the header is
// written.
void MovieTrack::encode(Muxer& muxer, AVCodecContext* encoder, const AVFrame* frame) {
    const int rc = ffmpeg::encode(encoder, frame, packet_.get(), [&](AVPacket* packet) {
        muxer.write(stream_, packet, encoder->time_base);
    });
    if (rc < 0)
        muxer.fail(MediaError::fromCode(std::string("cannot encode with ") + encoder->codec->name, rc));
}

// --- video ---

VideoTrack::VideoTrack(Muxer& muxer, int id, const VideoSettings& settings)
    : MovieTrack(id) {
    checkVideoSettings(settings);
    const std::string encoderText = encoderName(settings.codec);
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderText.c_str());
    if (!codec) throw MediaError::fromCode("no " + encoderText + " encoder", AVERROR_ENCODER_NOT_FOUND);
    // Anything but 1 counts as a refusal: 0 means unsupported, and a negative value means that
    // FFmpeg cannot tell.
    if (avformat_query_codec(muxer.format(), codec->id, FF_COMPLIANCE_NORMAL) != 1)
        throw MediaError::fromCode(std::string("a ") + muxer.format()->long_name + " file cannot hold " +
                                       avcodec_get_name(codec->id) + " video",
                                   AVERROR(EINVAL));
    // Without a frame rate frameSlot_ stays {0, 1} and startsStretch marks nothing, which leaves
    // keyint alone to limit the distance between keyframes. A rate of 30/1 gives a slot of 1/30 s.
    if (hasKeyframeGrid(settings)) {
        keyframeInterval_ = settings.keyframeInterval;
        if (settings.frameRate.isValid()) frameSlot_ = av_inv_q(toRational(settings.frameRate));
    }
    encoder_ = openVideoEncoder(codec, settings, muxer.format()->flags & AVFMT_GLOBALHEADER);
    const AVCodecContext* c = encoder_.get();

    stream_ = muxer.newStream();
    check(avcodec_parameters_from_context(stream_->codecpar, c), "cannot describe the video track");
    stream_->time_base = c->time_base;
    if (settings.frameRate.isValid()) stream_->avg_frame_rate = c->framerate;
    // Apple players expect HEVC under the hvc1 tag; toolArguments asks for the same one.
    if (settings.codec == VideoCodec::hevc) stream_->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');

    // One picture serves the whole track. Its format and size must be set before
    // av_frame_get_buffer, which sizes the planes from them.
    picture_ = makeFrame();
    picture_->format = c->pix_fmt;
    picture_->width = c->width;
    picture_->height = c->height;
    picture_->colorspace = c->colorspace;
    picture_->color_range = c->color_range;
    picture_->color_primaries = c->color_primaries;
    picture_->color_trc = c->color_trc;
    check(av_frame_get_buffer(picture_.get(), 0), "cannot allocate a frame");
}

// The checks come before lastPts_ and the keyframe grid change, so a refused frame does not affect
// how the next one is judged.
void VideoTrack::append(Muxer& muxer, const BgraView& frame, MediaTime presentationTime) {
    const auto lock = lockOpen();
    AVCodecContext* c = encoder_.get();
    // The stride counts bytes, four per pixel: 1920 pixels need at least 7680.
    if (!frame.data || frame.width != c->width || frame.height != c->height || frame.stride < frame.width * 4)
        throw MediaError("a " + sizeText(frame.width, frame.height) + " frame cannot go into a " +
                         sizeText(c->width, c->height) + " track");
    const TimeBase timeBase = toTimeBase(c->time_base);
    // Times are compared after rounding to the encoder's units, so two different times can
    // collide: in 1/30 s, 0.10 s and 0.11 s both become 3, and the second is refused.
    const std::int64_t pts = presentationTime.rescaled(timeBase).value;
    if (lastPts_ && pts <= *lastPts_)
        throw MediaError("frame times must increase: " + std::to_string(presentationTime.seconds()) +
                         " s comes after " + std::to_string(MediaTime(*lastPts_, timeBase).seconds()) + " s");
    AVFrame* picture = picture_.get();
    // The encoder may still hold a reference to the last picture's buffer. In that case the
    // picture gets a new buffer here, so the conversion does not overwrite a frame that waits to
    // be encoded.
    check(av_frame_make_writable(picture), "cannot reuse a frame");
    converter_.fromBgra(frame, *picture);
    picture->pts = pts;
    picture->pict_type = startsStretch(pts) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    lastPts_ = pts;
    encode(muxer, c, picture);
}

bool VideoTrack::startsStretch(std::int64_t pts) {
    if (keyframeInterval_ <= 0 || frameSlot_.num <= 0) return false;
    // The encoder's own count (keyint) would go by frames given, late after a gap.
    const std::int64_t slot = rescale(pts, encoder_->time_base, frameSlot_);
    const std::int64_t n = keyframeInterval_;
    // Division that rounds down, so that times before zero form full stretches too. With n = 48,
    // slots 0 to 47 are stretch 0, slot 48 starts stretch 1, and slots -48 to -1 are stretch -1.
    const std::int64_t stretch = slot >= 0 ? slot / n : -((-slot + n - 1) / n);
    // The first frame to arrive in a new stretch is marked even when it is not on the boundary:
    // with n = 48 and frames at slots 47 and 50, slot 50 is marked.
    if (lastStretch_ && stretch == *lastStretch_) return false;
    lastStretch_ = stretch;
    return true;
}

void VideoTrack::flush(Muxer& muxer) {
    encode(muxer, encoder_.get(), nullptr);
}

bool VideoTrack::encoderAvailable(VideoCodec codec) {
    return avcodec_find_encoder_by_name(encoderName(codec)) != nullptr;
}

// Gives the ffmpeg command-line options for the encode that openVideoEncoder sets up; a setting
// changed in one must be changed in the other.
std::vector<std::string> VideoTrack::toolArguments(const VideoSettings& settings) {
    std::vector<std::string> args = {"-c:v", encoderName(settings.codec), "-pix_fmt",
                                     av_get_pix_fmt_name(encoderPixelFormat(settings.codec))};
    const int threads = encoderThreads(settings);
    args.insert(args.end(), {"-threads", std::to_string(threads)});
    if (!settings.speedPreset.empty() && settings.codec != VideoCodec::prores4444)
        args.insert(args.end(), {"-preset", settings.speedPreset});
    if (settings.codec == VideoCodec::hevc) args.insert(args.end(), {"-tag:v", "hvc1"});
    if (const std::string parameters = encoderParameters(settings); !parameters.empty())
        args.insert(args.end(), {std::string("-") + encoderParametersOption(settings.codec), parameters});
    if (hasKeyframeGrid(settings)) {
        args.insert(args.end(), {"-forced-idr", "1"});
        if (settings.frameRate.isValid()) {
            // The first frame of each stretch of the interval, as append marks them.
            const std::string perSecond =
                std::to_string(settings.frameRate.num) + "/" + std::to_string(settings.frameRate.den);
            // At 30/1 and an interval of 48 the text for t is floor(round(t*30/1)/48), the same
            // stretch number that startsStretch computes.
            auto stretch = [&](const std::string& time) {
                return "floor(round(" + time + "*" + perSecond + ")/" +
                       std::to_string(settings.keyframeInterval) + ")";
            };
            // prev_forced_t is NaN until a keyframe has been forced, so the first frame is forced;
            // after that, a frame is forced when its stretch number exceeds that of the last
            // forced one.
            args.insert(args.end(),
                        {"-force_key_frames", "expr:if(isnan(prev_forced_t),1,gt(" + stretch("t") + "," +
                                                  stretch("prev_forced_t") + "))"});
        }
    }
    if (settings.codec == VideoCodec::prores4444) args.insert(args.end(), {"-profile:v", "4444"});
    args.insert(args.end(), {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                             "-color_range", "tv"});
    return args;
}

// --- AAC ---

AudioTrack::AudioTrack(Muxer& muxer, int id, const AudioEncoderSettings& settings)
    : MovieTrack(id)
    , encoder_(settings)
    , channels_(settings.channels) {
    const AVCodecContext* c = encoder_.context();
    stream_ = muxer.newStream();
    check(avcodec_parameters_from_context(stream_->codecpar, c), "cannot describe the audio track");
    stream_->time_base = c->time_base;
    // Starts with room for four frames; av_audio_fifo_write enlarges the queue when more comes in.
    fifo_.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, settings.channels, encoder_.frameSize() * 4));
    if (!fifo_) throw MediaError::fromCode("cannot allocate audio", AVERROR(ENOMEM));
}

// Each append is fitted to nextSample_: samples before it are dropped, and a hole before later
// ones is filled. The position therefore equals the number of samples buffered since the start,
// which lets encodeBuffered count samples instead of keeping times.
void AudioTrack::append(Muxer& muxer, std::span<const float> samples,
                        std::optional<MediaTime> presentationTime) {
    const auto lock = lockOpen();
    if (samples.size() % channels_)
        throw MediaError("interleaved audio must hold a whole number of frames of " +
                         std::to_string(channels_) + " channels");
    const int rate = encoder_.context()->sample_rate;
    const std::int64_t at = presentationTime ? presentationTime->rescaled({1, rate}).value : nextSample_;
    std::int64_t count = static_cast<std::int64_t>(samples.size()) / channels_;
    std::int64_t skip = 0;
    if (at < nextSample_) {
        // With nextSample_ at 1000, 300 samples given for 900 lose their first 100, and the other
        // 200 are stored.
        skip = std::min(count, nextSample_ - at);
    } else if (at > nextSample_) {
        // Silence keeps later samples at their time.
        std::int64_t gap = at - nextSample_;
        // The channels share one block of zeros. A gap of 10000 samples is written as 4096, 4096
        // and 1808.
        std::vector<float> zeros(static_cast<std::size_t>(std::min<std::int64_t>(gap, 4096)), 0.0f);
        std::vector<void*> planes(static_cast<std::size_t>(channels_), zeros.data());
        while (gap > 0) {
            const std::int64_t n = std::min<std::int64_t>(gap, 4096);
            buffer(muxer, planes.data(), n);
            gap -= n;
        }
        // Moves on even when `samples` is empty, so an empty append at a later time pads the track
        // up to that time.
        nextSample_ = at;
    }
    count -= skip;
    if (count > 0) {
        // The queue takes one plane per channel. In stereo with 100 samples skipped, the first
        // left sample comes from index 200.
        std::vector<std::vector<float>> planar(static_cast<std::size_t>(channels_),
                                               std::vector<float>(static_cast<std::size_t>(count)));
        for (std::int64_t i = 0; i < count; ++i)
            for (int ch = 0; ch < channels_; ++ch)
                planar[ch][i] = samples[static_cast<std::size_t>((skip + i) * channels_ + ch)];
        std::vector<void*> planes;
        for (auto& plane : planar)
            planes.push_back(plane.data());
        buffer(muxer, planes.data(), count);
        nextSample_ += count;
    }
    encodeBuffered(muxer, false);
}

void AudioTrack::buffer(Muxer& muxer, void* const* planes, std::int64_t count) {
    // The const_cast only satisfies the C signature, as the write just reads the planes. A short
    // write fails the file, because later samples would no longer sit at their time.
    if (av_audio_fifo_write(fifo_.get(), const_cast<void**>(planes), static_cast<int>(count)) != count)
        muxer.fail(MediaError::fromCode("cannot buffer audio", AVERROR(ENOMEM)));
}

void AudioTrack::encodeBuffered(Muxer& muxer, bool all) {
    const int frameSize = encoder_.frameSize();
    for (;;) {
        const int available = av_audio_fifo_size(fifo_.get());
        // With 2500 samples buffered and a frame size of 1024, two frames go out and 452 samples
        // wait for the next append; with `all` they go out as a short last frame.
        if (available == 0 || (!all && available < frameSize)) return;
        const int count = std::min(available, frameSize);
        // encodedSamples_ counts from the start of the track, so it is also the position of this
        // frame's first sample.
        AVFrame* frame = encoder_.frame(count, encodedSamples_);
        if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->data), count) != count)
            muxer.fail(MediaError("cannot read buffered audio"));
        encodedSamples_ += count;
        encode(muxer, encoder_.context(), frame);
    }
}

// The remainder must go first: an encoder takes no more frames once it has been sent null.
void AudioTrack::flush(Muxer& muxer) {
    encodeBuffered(muxer, true);
    encode(muxer, encoder_.context(), nullptr);
}

// --- pass-through ---

PassthroughTrack::PassthroughTrack(Muxer& muxer, int id, const EncodedTrackFormat& format)
    : MovieTrack(id) {
    stream_ = muxer.newStream();
    check(avcodec_parameters_copy(stream_->codecpar, format.impl()->parameters.get()),
          "cannot copy codec parameters");
    // The source container's tag may mean nothing in ours; the muxer picks its own.
    stream_->codecpar->codec_tag =
        stream_->codecpar->codec_id == AV_CODEC_ID_HEVC ? MKTAG('h', 'v', 'c', '1') : 0;
    // Only a proposal: the muxer may choose another time base when it writes the header, so append
    // passes the packet's own.
    stream_->time_base = format.impl()->timeBase;
}

void PassthroughTrack::append(Muxer& muxer, const Packet& packet) {
    if (!packet.impl()) throw MediaError("empty packet");
    const auto lock = lockOpen();
    // packet_ takes its own reference and fields, so changes made to it on the way to the file do
    // not reach the caller's packet.
    check(av_packet_ref(packet_.get(), packet.impl()->packet.get()), "cannot copy a packet");
    muxer.write(stream_, packet_.get(), packet.impl()->timeBase);
}

} // namespace ostraline::ffmpeg
