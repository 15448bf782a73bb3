#include "media/MovieWriter.hpp"

#include "media/BgraConverter.hpp"
#include "media/PacketImpl.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace ostraline {

namespace {

const char* muxerName(ContainerFormat container) {
    switch (container) {
    case ContainerFormat::quickTime:
        return "mov";
    case ContainerFormat::mpeg4:
        return "mp4";
    case ContainerFormat::m4a:
        return "ipod";
    }
    return "mov";
}

const char* encoderName(VideoCodec codec) {
    switch (codec) {
    case VideoCodec::h264:
        return "libx264";
    case VideoCodec::hevc:
        return "libx265";
    case VideoCodec::prores4444:
        return "prores_ks";
    }
    return "libx264";
}

AVPixelFormat encoderPixelFormat(VideoCodec codec) {
    return codec == VideoCodec::prores4444 ? AV_PIX_FMT_YUVA444P10LE : AV_PIX_FMT_YUV420P;
}

// libx264 left to itself starts far more lookahead and frame threads than cores.
int encoderThreads(const VideoSettings& settings) {
    if (settings.threadCount > 0) return settings.threadCount;
    if (settings.codec == VideoCodec::h264)
        return static_cast<int>(std::max(1u, std::min(std::thread::hardware_concurrency(), 16u)));
    return 0;
}

bool hasKeyframeGrid(const VideoSettings& settings) {
    return settings.keyframeInterval > 0 && settings.codec != VideoCodec::prores4444;
}

// The x264-params / x265-params text for `settings`, empty when the encoder's defaults hold. With
// an interval, scene cuts add no keyframes: each would restart the count and move every later
// keyframe off the interval. x265 opens its GOPs unless told not to.
std::string encoderParameters(const VideoSettings& settings) {
    std::string parameters;
    if (settings.codec == VideoCodec::hevc) parameters = "log-level=error";
    if (hasKeyframeGrid(settings)) {
        if (!parameters.empty()) parameters += ':';
        parameters += "keyint=" + std::to_string(settings.keyframeInterval) + ":scenecut=0:open-gop=0";
    }
    return parameters;
}

const char* encoderParametersOption(VideoCodec codec) {
    return codec == VideoCodec::hevc ? "x265-params" : "x264-params";
}

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

struct OutputDeleter {
    void operator()(AVFormatContext* c) const {
        if (!c) return;
        if (c->pb && !(c->oformat->flags & AVFMT_NOFILE)) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};

enum class TrackKind { video, audio, passthrough };

struct Track {
    TrackKind kind = TrackKind::video;
    AVStream* stream = nullptr;
    ffmpeg::CodecContextPtr encoder;
    std::mutex mutex;
    bool finished = false;
    ffmpeg::PacketPtr packet = ffmpeg::makePacket();
    // video
    VideoCodec codec = VideoCodec::h264;
    ffmpeg::BgraConverter converter;
    ffmpeg::FramePtr picture;
    std::optional<std::int64_t> lastPts;
    int keyframeInterval = 0;                // frames; 0 = the encoder places keyframes
    AVRational frameSlot{0, 1};              // one frame's duration; {0, 1} = no frame rate
    std::optional<std::int64_t> lastStretch; // of keyframeInterval frame durations, of the last keyframe
    // audio
    ffmpeg::FifoPtr fifo;
    ffmpeg::FramePtr samples;
    int channels = 0;
    std::int64_t nextSample = 0;     // where the next given sample belongs on the track, in 1 / rate
    std::int64_t encodedSamples = 0; // samples handed to the encoder so far
    // pass-through
    AVRational sourceTimeBase{1, 1};
};

} // namespace

struct MovieWriter::Impl {
    std::filesystem::path path;
    ContainerFormat container;
    Options options;
    std::unique_ptr<AVFormatContext, OutputDeleter> output;
    std::vector<std::unique_ptr<Track>> tracks;
    std::mutex muxMutex;
    bool started = false;
    bool finished = false;
    std::atomic<bool> failed{false};
    std::string failure; // written once, under muxMutex, before `failed` is set

    [[noreturn]] void fail(const MediaError& error) {
        {
            std::lock_guard lock(muxMutex);
            if (!failed) {
                failure = error.detail();
                failed = true;
            }
        }
        throw error;
    }

    void throwIfFailed() {
        if (failed) {
            std::lock_guard lock(muxMutex);
            throw MediaError("writing " + path.string() + " failed earlier: " + failure);
        }
    }

    Track& writable(TrackId id) {
        throwIfFailed();
        if (!started) throw MediaError("writing " + path.string() + " has not started");
        if (finished) throw MediaError("writing " + path.string() + " has finished");
        if (id < 0 || id >= static_cast<int>(tracks.size()))
            throw MediaError("no track " + std::to_string(id) + " in " + path.string());
        return *tracks[id];
    }

    void requireSetUp() {
        throwIfFailed();
        if (started) throw MediaError("tracks must be added before writing starts");
    }

    AVStream* newStream() {
        AVStream* stream = avformat_new_stream(output.get(), nullptr);
        if (!stream) throw MediaError::fromCode("cannot add a track to " + path.string(), AVERROR(ENOMEM));
        return stream;
    }

    // Hands a finished packet (timestamps in `from`) to the interleaving muxer.
    void write(Track& track, AVPacket* packet, AVRational from) {
        packet->stream_index = track.stream->index;
        av_packet_rescale_ts(packet, from, track.stream->time_base);
        std::lock_guard lock(muxMutex);
        const int rc = av_interleaved_write_frame(output.get(), packet);
        if (rc < 0) {
            if (!failed) {
                failure = "cannot write " + path.string() + ": " + ffmpeg::errorText(rc);
                failed = true;
            }
            throw MediaError(failure, rc);
        }
    }

    // Sends `frame` (or the end, for null) to the track's encoder and writes what comes out.
    void encode(Track& track, AVFrame* frame) {
        AVCodecContext* encoder = track.encoder.get();
        int rc = avcodec_send_frame(encoder, frame);
        if (rc < 0) fail(MediaError::fromCode(std::string("cannot encode with ") + encoder->codec->name, rc));
        for (;;) {
            rc = avcodec_receive_packet(encoder, track.packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            if (rc < 0)
                fail(MediaError::fromCode(std::string("cannot encode with ") + encoder->codec->name, rc));
            write(track, track.packet.get(), encoder->time_base);
        }
    }

    void encodeAudioFrames(Track& track, bool flush) {
        AVCodecContext* encoder = track.encoder.get();
        for (;;) {
            const int available = av_audio_fifo_size(track.fifo.get());
            if (available == 0 || (!flush && available < encoder->frame_size)) return;
            const int count = std::min(available, encoder->frame_size);
            AVFrame* frame = track.samples.get();
            av_frame_unref(frame);
            frame->nb_samples = count;
            frame->format = encoder->sample_fmt;
            frame->sample_rate = encoder->sample_rate;
            ffmpeg::check(av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout),
                          "cannot copy a channel layout");
            ffmpeg::check(av_frame_get_buffer(frame, 0), "cannot allocate audio");
            if (av_audio_fifo_read(track.fifo.get(), reinterpret_cast<void**>(frame->data), count) != count)
                fail(MediaError("cannot read buffered audio"));
            frame->pts = track.encodedSamples;
            track.encodedSamples += count;
            encode(track, frame);
        }
    }

    void finishTrack(Track& track) {
        if (track.finished) return;
        track.finished = true;
        if (track.kind == TrackKind::audio) encodeAudioFrames(track, true);
        if (track.encoder) encode(track, nullptr);
    }
};

MovieWriter::MovieWriter(const std::filesystem::path& path, ContainerFormat container, const Options& options)
    : impl_(std::make_unique<Impl>()) {
    ffmpeg::initialise();
    impl_->path = path;
    impl_->container = container;
    impl_->options = options;
    AVFormatContext* raw = nullptr;
    const std::string name = path.string();
    ffmpeg::check(avformat_alloc_output_context2(&raw, nullptr, muxerName(container), name.c_str()),
                  "cannot make a writer for " + name);
    impl_->output.reset(raw);
}

MovieWriter::~MovieWriter() {
    if (impl_) cancel();
}

MovieWriter::MovieWriter(MovieWriter&&) noexcept = default;
MovieWriter& MovieWriter::operator=(MovieWriter&& other) noexcept {
    if (this != &other) {
        if (impl_) cancel();
        impl_ = std::move(other.impl_);
    }
    return *this;
}

MovieWriter::TrackId MovieWriter::addVideoTrack(const VideoSettings& settings) {
    impl_->requireSetUp();
    const std::string encoderText = encoderName(settings.codec);
    if (impl_->container == ContainerFormat::m4a) throw MediaError("an M4A file cannot hold video");
    if (settings.width <= 0 || settings.height <= 0)
        throw MediaError("invalid video size " + sizeText(settings.width, settings.height));
    if (settings.codec != VideoCodec::prores4444 && (settings.width % 2 || settings.height % 2))
        throw MediaError(encoderText + " needs an even width and height, not " +
                         sizeText(settings.width, settings.height));
    if (!settings.timeBase.isValid()) throw MediaError("invalid video time base");
    if (settings.keyframeInterval < 0)
        throw MediaError("invalid keyframe interval " + std::to_string(settings.keyframeInterval));
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderText.c_str());
    if (!codec) throw MediaError::fromCode("no " + encoderText + " encoder", AVERROR_ENCODER_NOT_FOUND);
    if (avformat_query_codec(impl_->output->oformat, codec->id, FF_COMPLIANCE_NORMAL) != 1)
        throw MediaError::fromCode(std::string("a ") + impl_->output->oformat->long_name +
                                       " file cannot hold " + avcodec_get_name(codec->id) + " video",
                                   AVERROR(EINVAL));

    auto track = std::make_unique<Track>();
    track->kind = TrackKind::video;
    track->codec = settings.codec;
    if (hasKeyframeGrid(settings)) {
        track->keyframeInterval = settings.keyframeInterval;
        if (settings.frameRate.isValid()) track->frameSlot = av_inv_q(ffmpeg::toRational(settings.frameRate));
    }
    track->encoder.reset(avcodec_alloc_context3(codec));
    if (!track->encoder) throw MediaError::fromCode("cannot allocate an encoder", AVERROR(ENOMEM));
    AVCodecContext* c = track->encoder.get();
    c->width = settings.width;
    c->height = settings.height;
    c->pix_fmt = encoderPixelFormat(settings.codec);
    c->time_base = ffmpeg::toRational(settings.timeBase);
    if (settings.frameRate.isValid()) c->framerate = ffmpeg::toRational(settings.frameRate);
    c->thread_count = encoderThreads(settings);
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    c->color_range = AVCOL_RANGE_MPEG;
    if (impl_->output->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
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
    av_dict_free(&options);
    if (rc < 0)
        throw MediaError::fromCode("cannot open the " + encoderText + " encoder for " +
                                       sizeText(settings.width, settings.height),
                                   rc);

    track->stream = impl_->newStream();
    ffmpeg::check(avcodec_parameters_from_context(track->stream->codecpar, c),
                  "cannot describe the video track");
    track->stream->time_base = c->time_base;
    if (settings.frameRate.isValid()) track->stream->avg_frame_rate = c->framerate;
    if (settings.codec == VideoCodec::hevc) track->stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');

    track->picture = ffmpeg::makeFrame();
    track->picture->format = c->pix_fmt;
    track->picture->width = c->width;
    track->picture->height = c->height;
    track->picture->colorspace = c->colorspace;
    track->picture->color_range = c->color_range;
    track->picture->color_primaries = c->color_primaries;
    track->picture->color_trc = c->color_trc;
    ffmpeg::check(av_frame_get_buffer(track->picture.get(), 0), "cannot allocate a frame");
    impl_->tracks.push_back(std::move(track));
    return static_cast<TrackId>(impl_->tracks.size() - 1);
}

MovieWriter::TrackId MovieWriter::addAudioTrack(const AudioEncoderSettings& settings) {
    impl_->requireSetUp();
    if (settings.sampleRate <= 0)
        throw MediaError("invalid sample rate " + std::to_string(settings.sampleRate));
    if (settings.channels != 1 && settings.channels != 2)
        throw MediaError("invalid channel count " + std::to_string(settings.channels));
    if (settings.bitRate <= 0) throw MediaError("invalid bit rate " + std::to_string(settings.bitRate));
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) throw MediaError::fromCode("no AAC encoder", AVERROR_ENCODER_NOT_FOUND);

    auto track = std::make_unique<Track>();
    track->kind = TrackKind::audio;
    track->channels = settings.channels;
    track->encoder.reset(avcodec_alloc_context3(codec));
    if (!track->encoder) throw MediaError::fromCode("cannot allocate an encoder", AVERROR(ENOMEM));
    AVCodecContext* c = track->encoder.get();
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = settings.sampleRate;
    av_channel_layout_default(&c->ch_layout, settings.channels);
    c->bit_rate = settings.bitRate;
    c->time_base = {1, settings.sampleRate};
    if (impl_->output->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ffmpeg::check(avcodec_open2(c, codec, nullptr),
                  "cannot open the AAC encoder for " + std::to_string(settings.sampleRate) + " Hz");

    track->stream = impl_->newStream();
    ffmpeg::check(avcodec_parameters_from_context(track->stream->codecpar, c),
                  "cannot describe the audio track");
    track->stream->time_base = c->time_base;
    track->fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, settings.channels, c->frame_size * 4));
    if (!track->fifo) throw MediaError::fromCode("cannot allocate audio", AVERROR(ENOMEM));
    track->samples = ffmpeg::makeFrame();
    impl_->tracks.push_back(std::move(track));
    return static_cast<TrackId>(impl_->tracks.size() - 1);
}

bool MovieWriter::canPassThrough(ContainerFormat container, const EncodedTrackFormat& format) {
    if (!format.impl()) return false;
    const AVOutputFormat* muxer = av_guess_format(muxerName(container), nullptr, nullptr);
    if (!muxer) return false;
    const AVCodecParameters* par = format.impl()->parameters.get();
    if (container == ContainerFormat::m4a && par->codec_type != AVMEDIA_TYPE_AUDIO) return false;
    return avformat_query_codec(muxer, par->codec_id, FF_COMPLIANCE_NORMAL) == 1;
}

MovieWriter::TrackId MovieWriter::addPassthroughTrack(const EncodedTrackFormat& format) {
    impl_->requireSetUp();
    if (!format.impl()) throw MediaError("no track format to copy");
    if (!canPassThrough(impl_->container, format))
        throw MediaError("cannot store " + format.codecName() + " unchanged in " + impl_->path.string());
    auto track = std::make_unique<Track>();
    track->kind = TrackKind::passthrough;
    track->sourceTimeBase = format.impl()->timeBase;
    track->stream = impl_->newStream();
    ffmpeg::check(avcodec_parameters_copy(track->stream->codecpar, format.impl()->parameters.get()),
                  "cannot copy codec parameters");
    // The source container's tag may mean nothing in ours; the muxer picks its own.
    track->stream->codecpar->codec_tag =
        track->stream->codecpar->codec_id == AV_CODEC_ID_HEVC ? MKTAG('h', 'v', 'c', '1') : 0;
    track->stream->time_base = track->sourceTimeBase;
    impl_->tracks.push_back(std::move(track));
    return static_cast<TrackId>(impl_->tracks.size() - 1);
}

void MovieWriter::start() {
    impl_->throwIfFailed();
    if (impl_->started) throw MediaError("writing " + impl_->path.string() + " has already started");
    if (impl_->tracks.empty()) throw MediaError("a movie needs at least one track");
    AVFormatContext* out = impl_->output.get();
    const std::string name = impl_->path.string();
    if (!(out->oformat->flags & AVFMT_NOFILE))
        ffmpeg::check(avio_open(&out->pb, name.c_str(), AVIO_FLAG_WRITE), "cannot create " + name);
    // Bounded interleaving: a track that lags (or that is written after the others) is not held in
    // memory for long.
    out->max_interleave_delta = 1000000;
    AVDictionary* options = nullptr;
    // The edit lists that hide the AAC encoder's priming and padding are stated in the movie's time
    // scale; the default of 1000 would round a track's end to the millisecond.
    av_dict_set(&options, "movie_timescale", "48000", 0);
    if (impl_->options.fragmented) {
        // delay_moov writes the header with the first fragment, so that it can hold the edit list
        // that puts the first frame at time zero despite B-frame reordering.
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+delay_moov+default_base_moof", 0);
        av_dict_set(&options, "frag_duration", "1000000", 0);
        out->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    }
    const int rc = avformat_write_header(out, &options);
    av_dict_free(&options);
    if (rc < 0) impl_->fail(MediaError::fromCode("cannot start writing " + name, rc));
    impl_->started = true;
}

void MovieWriter::appendVideo(TrackId id, const BgraView& frame, MediaTime presentationTime) {
    Track& track = impl_->writable(id);
    if (track.kind != TrackKind::video)
        throw MediaError("track " + std::to_string(id) + " is not a video track");
    std::lock_guard lock(track.mutex);
    if (track.finished) throw MediaError("track " + std::to_string(id) + " has finished");
    AVCodecContext* c = track.encoder.get();
    if (!frame.data || frame.width != c->width || frame.height != c->height || frame.stride < frame.width * 4)
        throw MediaError("a " + sizeText(frame.width, frame.height) + " frame cannot go into a " +
                         sizeText(c->width, c->height) + " track");
    const std::int64_t pts = presentationTime.rescaled(ffmpeg::toTimeBase(c->time_base)).value;
    if (track.lastPts && pts <= *track.lastPts)
        throw MediaError(
            "frame times must increase: " + std::to_string(presentationTime.seconds()) + " s comes after " +
            std::to_string(MediaTime(*track.lastPts, ffmpeg::toTimeBase(c->time_base)).seconds()) + " s");
    AVFrame* picture = track.picture.get();
    ffmpeg::check(av_frame_make_writable(picture), "cannot reuse a frame");
    track.converter.fromBgra(frame, *picture);
    picture->pts = pts;
    picture->pict_type = AV_PICTURE_TYPE_NONE;
    if (track.keyframeInterval > 0 && track.frameSlot.num > 0) {
        // The encoder's own count (keyint) would go by frames given, late after a gap.
        const std::int64_t slot =
            av_rescale_q_rnd(pts, c->time_base, track.frameSlot,
                             static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
        const std::int64_t n = track.keyframeInterval;
        const std::int64_t stretch = slot >= 0 ? slot / n : -((-slot + n - 1) / n);
        if (!track.lastStretch || stretch != *track.lastStretch) {
            picture->pict_type = AV_PICTURE_TYPE_I;
            track.lastStretch = stretch;
        }
    }
    track.lastPts = pts;
    impl_->encode(track, picture);
}

void MovieWriter::appendAudio(TrackId id, std::span<const float> samples, MediaTime presentationTime) {
    Track& track = impl_->writable(id);
    if (track.kind != TrackKind::audio)
        throw MediaError("track " + std::to_string(id) + " is not an AAC track");
    std::lock_guard lock(track.mutex);
    if (track.finished) throw MediaError("track " + std::to_string(id) + " has finished");
    const int channels = track.channels;
    if (samples.size() % channels)
        throw MediaError("interleaved audio must hold a whole number of frames of " +
                         std::to_string(channels) + " channels");
    const int rate = track.encoder->sample_rate;
    const std::int64_t at = presentationTime.rescaled({1, rate}).value;
    std::int64_t count = static_cast<std::int64_t>(samples.size()) / channels;
    std::int64_t skip = 0;
    if (at < track.nextSample) {
        skip = std::min(count, track.nextSample - at);
    } else if (at > track.nextSample) {
        // Silence keeps later samples at their time.
        std::int64_t gap = at - track.nextSample;
        std::vector<float> zeros(static_cast<std::size_t>(std::min<std::int64_t>(gap, 4096)), 0.0f);
        std::vector<void*> planes(static_cast<std::size_t>(channels), zeros.data());
        while (gap > 0) {
            const int n = static_cast<int>(std::min<std::int64_t>(gap, 4096));
            if (av_audio_fifo_write(track.fifo.get(), planes.data(), n) != n)
                impl_->fail(MediaError::fromCode("cannot buffer audio", AVERROR(ENOMEM)));
            gap -= n;
        }
        track.nextSample = at;
    }
    count -= skip;
    if (count > 0) {
        std::vector<std::vector<float>> planar(static_cast<std::size_t>(channels),
                                               std::vector<float>(static_cast<std::size_t>(count)));
        for (std::int64_t i = 0; i < count; ++i)
            for (int ch = 0; ch < channels; ++ch)
                planar[ch][i] = samples[static_cast<std::size_t>((skip + i) * channels + ch)];
        std::vector<void*> planes;
        for (auto& plane : planar)
            planes.push_back(plane.data());
        if (av_audio_fifo_write(track.fifo.get(), planes.data(), static_cast<int>(count)) != count)
            impl_->fail(MediaError::fromCode("cannot buffer audio", AVERROR(ENOMEM)));
        track.nextSample += count;
    }
    impl_->encodeAudioFrames(track, false);
}

void MovieWriter::appendAudio(TrackId id, std::span<const float> samples) {
    Track& track = impl_->writable(id);
    if (track.kind != TrackKind::audio)
        throw MediaError("track " + std::to_string(id) + " is not an AAC track");
    std::int64_t next;
    int rate;
    {
        std::lock_guard lock(track.mutex);
        next = track.nextSample;
        rate = track.encoder->sample_rate;
    }
    appendAudio(id, samples, MediaTime(next, {1, rate}));
}

void MovieWriter::appendPacket(TrackId id, const Packet& packet) {
    Track& track = impl_->writable(id);
    if (track.kind != TrackKind::passthrough)
        throw MediaError("track " + std::to_string(id) + " is not a pass-through track");
    if (!packet.impl()) throw MediaError("empty packet");
    std::lock_guard lock(track.mutex);
    if (track.finished) throw MediaError("track " + std::to_string(id) + " has finished");
    ffmpeg::check(av_packet_ref(track.packet.get(), packet.impl()->packet.get()), "cannot copy a packet");
    impl_->write(track, track.packet.get(), packet.impl()->timeBase);
}

void MovieWriter::finishTrack(TrackId id) {
    Track& track = impl_->writable(id);
    std::lock_guard lock(track.mutex);
    impl_->finishTrack(track);
}

void MovieWriter::finish() {
    impl_->throwIfFailed();
    if (!impl_->started) throw MediaError("writing " + impl_->path.string() + " has not started");
    if (impl_->finished) return;
    for (auto& track : impl_->tracks) {
        std::lock_guard lock(track->mutex);
        impl_->finishTrack(*track);
    }
    AVFormatContext* out = impl_->output.get();
    std::lock_guard lock(impl_->muxMutex);
    int rc = av_write_trailer(out);
    impl_->finished = true;
    if (rc >= 0 && out->pb && !(out->oformat->flags & AVFMT_NOFILE)) rc = avio_closep(&out->pb);
    if (rc < 0) {
        impl_->failure = "cannot finish " + impl_->path.string() + ": " + ffmpeg::errorText(rc);
        impl_->failed = true;
        throw MediaError(impl_->failure, rc);
    }
}

void MovieWriter::cancel() noexcept {
    if (!impl_ || impl_->finished) return;
    impl_->finished = true;
    AVFormatContext* out = impl_->output.get();
    if (out && out->pb && !(out->oformat->flags & AVFMT_NOFILE)) avio_closep(&out->pb);
}

bool MovieWriter::isStarted() const {
    return impl_->started;
}
bool MovieWriter::isFinished() const {
    return impl_->finished;
}

bool MovieWriter::hevcEncoderAcceptsAlpha() {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx265");
    if (!codec || !codec->pix_fmts) return false;
    for (const AVPixelFormat* format = codec->pix_fmts; *format != AV_PIX_FMT_NONE; ++format) {
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(*format);
        if (desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA)) return true;
    }
    return false;
}

bool MovieWriter::isEncoderAvailable(VideoCodec codec) {
    return avcodec_find_encoder_by_name(encoderName(codec)) != nullptr;
}

std::vector<std::string> MovieWriter::toolArguments(const VideoSettings& settings) {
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
            // The first frame of each stretch of the interval, as appendVideo marks them.
            const std::string perSecond =
                std::to_string(settings.frameRate.num) + "/" + std::to_string(settings.frameRate.den);
            auto stretch = [&](const std::string& time) {
                return "floor(round(" + time + "*" + perSecond + ")/" +
                       std::to_string(settings.keyframeInterval) + ")";
            };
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

} // namespace ostraline
