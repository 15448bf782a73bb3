/*
 * Takes one movie file through a fixed sequence: add tracks, start, append, finish. The writer's
 * state sits in Impl, which owns the muxer and the tracks, and a TrackId is a track's index there.
 * The muxer's state and any earlier failure decide which calls are allowed: tracks are added only
 * before start, while appends and finishTrack need writing to be under way. Appends look up their
 * track through Impl::writable and hand the data on, so encoding and per-track locking happen in
 * the track classes.
 */
#include "media/MovieWriter.hpp"

#include "media/MovieTracks.hpp"
#include "media/Muxer.hpp"
#include "media/PacketImpl.hpp"

#include <memory>
#include <vector>

namespace ostraline {

namespace {

// Short names of FFmpeg muxers; the one for M4A is called ipod.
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

} // namespace

// `tracks` is declared after `muxer` so that it is destroyed first, as the tracks point to streams
// that belong to the muxer.
struct MovieWriter::Impl {
    ContainerFormat container;
    Options options;
    ffmpeg::Muxer muxer;
    // Filled during set-up only, so appends on several threads read it unlocked.
    std::vector<std::unique_ptr<ffmpeg::MovieTrack>> tracks;

    Impl(const std::filesystem::path& path, ContainerFormat container, const Options& options)
        : container(container)
        , options(options)
        , muxer(path, muxerName(container)) {}

    std::string name() const { return muxer.path().string(); }

    void requireSetUp() const {
        muxer.throwIfFailed();
        if (muxer.state() != ffmpeg::Muxer::State::settingUp)
            throw MediaError("tracks must be added before writing starts");
    }

    // The id equals the one nextId gave the track's constructor, because that runs before
    // push_back. A constructor that throws adds nothing, so ids have no gaps.
    TrackId add(std::unique_ptr<ffmpeg::MovieTrack> track) {
        tracks.push_back(std::move(track));
        return static_cast<TrackId>(tracks.size() - 1);
    }

    TrackId nextId() const { return static_cast<TrackId>(tracks.size()); }

    // Track `id` as a `Kind`, once writing is under way.
    template <class Kind> Kind& writable(TrackId id, const char* kindText) {
        // The returned reference stays valid during an append, since requireSetUp lets no track be
        // added once writing has begun.
        muxer.requireWriting();
        if (id < 0 || id >= static_cast<int>(tracks.size()))
            throw MediaError("no track " + std::to_string(id) + " in " + name());
        // A wrong kind gives null: appendAudio on video track 0 reports "track 0 is not an AAC
        // track". finishTrack asks for the base class, which any track satisfies.
        auto* track = dynamic_cast<Kind*>(tracks[static_cast<std::size_t>(id)].get());
        if (!track) throw MediaError("track " + std::to_string(id) + " is not " + kindText);
        return *track;
    }
};

MovieWriter::MovieWriter(const std::filesystem::path& path, ContainerFormat container, const Options& options)
    : impl_(std::make_unique<Impl>(path, container, options)) {}

// Destruction does not complete a file; finish has to be called explicitly. After a move impl_ is
// null and cancel does nothing.
MovieWriter::~MovieWriter() {
    cancel();
}

MovieWriter::MovieWriter(MovieWriter&&) noexcept = default;
MovieWriter& MovieWriter::operator=(MovieWriter&& other) noexcept {
    // Without this test, self-assignment would cancel the writer's own file. For another writer,
    // the file being written here is cancelled before its Impl is replaced.
    if (this != &other) {
        cancel();
        impl_ = std::move(other.impl_);
    }
    return *this;
}

MovieWriter::TrackId MovieWriter::addVideoTrack(const VideoSettings& settings) {
    impl_->requireSetUp();
    if (impl_->container == ContainerFormat::m4a) throw MediaError("an M4A file cannot hold video");
    return impl_->add(std::make_unique<ffmpeg::VideoTrack>(impl_->muxer, impl_->nextId(), settings));
}

MovieWriter::TrackId MovieWriter::addAudioTrack(const AudioEncoderSettings& settings) {
    impl_->requireSetUp();
    return impl_->add(std::make_unique<ffmpeg::AudioTrack>(impl_->muxer, impl_->nextId(), settings));
}

bool MovieWriter::canPassThrough(ContainerFormat container, const EncodedTrackFormat& format) {
    if (!format.impl()) return false;
    const AVOutputFormat* muxer = av_guess_format(muxerName(container), nullptr, nullptr);
    if (!muxer) return false;
    const AVCodecParameters* par = format.impl()->parameters.get();
    // Refused whatever the muxer itself would accept, in line with addVideoTrack.
    if (container == ContainerFormat::m4a && par->codec_type != AVMEDIA_TYPE_AUDIO) return false;
    return avformat_query_codec(muxer, par->codec_id, FF_COMPLIANCE_NORMAL) == 1;
}

MovieWriter::TrackId MovieWriter::addPassthroughTrack(const EncodedTrackFormat& format) {
    impl_->requireSetUp();
    if (!format.impl()) throw MediaError("no track format to copy");
    if (!canPassThrough(impl_->container, format))
        throw MediaError("cannot store " + format.codecName() + " unchanged in " + impl_->name());
    return impl_->add(std::make_unique<ffmpeg::PassthroughTrack>(impl_->muxer, impl_->nextId(), format));
}

void MovieWriter::start() {
    impl_->muxer.throwIfFailed();
    if (impl_->muxer.state() != ffmpeg::Muxer::State::settingUp)
        throw MediaError("writing " + impl_->name() + " has already started");
    if (impl_->tracks.empty()) throw MediaError("a movie needs at least one track");
    impl_->muxer.start(impl_->options.fragmented);
}

void MovieWriter::appendVideo(TrackId id, const BgraView& frame, MediaTime presentationTime) {
    impl_->writable<ffmpeg::VideoTrack>(id, "a video track").append(impl_->muxer, frame, presentationTime);
}

void MovieWriter::appendAudio(TrackId id, std::span<const float> samples, MediaTime presentationTime) {
    impl_->writable<ffmpeg::AudioTrack>(id, "an AAC track").append(impl_->muxer, samples, presentationTime);
}

void MovieWriter::appendAudio(TrackId id, std::span<const float> samples) {
    impl_->writable<ffmpeg::AudioTrack>(id, "an AAC track").append(impl_->muxer, samples, std::nullopt);
}

void MovieWriter::appendPacket(TrackId id, const Packet& packet) {
    impl_->writable<ffmpeg::PassthroughTrack>(id, "a pass-through track").append(impl_->muxer, packet);
}

void MovieWriter::finishTrack(TrackId id) {
    impl_->writable<ffmpeg::MovieTrack>(id, "a track").finish(impl_->muxer);
}

void MovieWriter::finish() {
    ffmpeg::Muxer& muxer = impl_->muxer;
    muxer.throwIfFailed();
    // A second finish returns quietly, but one after a cancel throws, so that a caller cannot take
    // a cancelled file for a complete one.
    switch (muxer.state()) {
    case ffmpeg::Muxer::State::settingUp:
        throw MediaError("writing " + impl_->name() + " has not started");
    case ffmpeg::Muxer::State::finished:
        return;
    case ffmpeg::Muxer::State::cancelled:
        throw MediaError("writing " + impl_->name() + " has been cancelled");
    case ffmpeg::Muxer::State::writing:
        break;
    }
    // Encoders may still hold packets here, so each is drained before the muxer closes the file.
    // Tracks already ended by finishTrack return at once.
    for (auto& track : impl_->tracks)
        track->finish(muxer);
    muxer.finish();
}

void MovieWriter::cancel() noexcept {
    if (impl_) impl_->muxer.cancel();
}

bool MovieWriter::isStarted() const {
    return impl_->muxer.state() != ffmpeg::Muxer::State::settingUp;
}
// True after a cancel as well: it tells that writing is over, not that the file is complete.
bool MovieWriter::isFinished() const {
    const auto state = impl_->muxer.state();
    return state == ffmpeg::Muxer::State::finished || state == ffmpeg::Muxer::State::cancelled;
}

// Searches the pixel formats that the linked libx265 encoder lists, a table ended by
// AV_PIX_FMT_NONE. The answer concerns the encoder only: VideoTrack encodes HEVC as YUV420P,
// without alpha.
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
    return ffmpeg::VideoTrack::encoderAvailable(codec);
}

std::vector<std::string> MovieWriter::toolArguments(const VideoSettings& settings) {
    return ffmpeg::VideoTrack::toolArguments(settings);
}

} // namespace ostraline
