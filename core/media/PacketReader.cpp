/*
 * Demuxes one chosen track of a media file and hands out its packets still compressed, each paired
 * with the time base its timestamps count in. The reader's constructor opens the file, settles on
 * a track and copies its codec parameters; next() then pulls packets until one belongs to that
 * track. Formats and packets may hold no Impl, and their accessors then answer with neutral
 * values, but the reader's own methods need one and must not be called on a moved-from reader.
 */
#include "media/PacketReader.hpp"

#include "media/PacketImpl.hpp"
#include "model/OperationCancelled.hpp"

namespace ostraline {

// EncodedTrackFormat

EncodedTrackFormat::EncodedTrackFormat() = default;
EncodedTrackFormat::~EncodedTrackFormat() = default;
EncodedTrackFormat::EncodedTrackFormat(const EncodedTrackFormat&) = default;
EncodedTrackFormat& EncodedTrackFormat::operator=(const EncodedTrackFormat&) = default;
// Copies of a format share this one const Impl, so copying never duplicates the codec parameters.
EncodedTrackFormat::EncodedTrackFormat(std::shared_ptr<const Impl> impl)
    : impl_(std::move(impl)) {}

// Subtitle and data streams report other, as an empty format does.
MediaType EncodedTrackFormat::type() const {
    if (!impl_) return MediaType::other;
    switch (impl_->parameters->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        return MediaType::video;
    case AVMEDIA_TYPE_AUDIO:
        return MediaType::audio;
    default:
        return MediaType::other;
    }
}

std::string EncodedTrackFormat::codecName() const {
    return impl_ ? avcodec_get_name(impl_->parameters->codec_id) : "";
}

TimeBase EncodedTrackFormat::timeBase() const {
    return impl_ ? ffmpeg::toTimeBase(impl_->timeBase) : TimeBase{};
}

// Packet

Packet::Packet() = default;
// Defined here because unique_ptr needs the complete Impl to delete it.
Packet::~Packet() = default;
Packet::Packet(Packet&&) noexcept = default;
Packet& Packet::operator=(Packet&&) noexcept = default;
Packet::Packet(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}

// A missing timestamp reads as 0 in the packet's own time base, so the result alone does not tell
// it from a real 0.
MediaTime Packet::presentationTime() const {
    if (!impl_ || impl_->packet->pts == AV_NOPTS_VALUE)
        return {0, ffmpeg::toTimeBase(impl_ ? impl_->timeBase : AVRational{1, 1})};
    return {impl_->packet->pts, ffmpeg::toTimeBase(impl_->timeBase)};
}

MediaTime Packet::decodeTime() const {
    // With neither timestamp set, this ends up as 0 too.
    if (!impl_ || impl_->packet->dts == AV_NOPTS_VALUE) return presentationTime();
    return {impl_->packet->dts, ffmpeg::toTimeBase(impl_->timeBase)};
}

MediaTime Packet::duration() const {
    if (!impl_) return {};
    return {impl_->packet->duration, ffmpeg::toTimeBase(impl_->timeBase)};
}

bool Packet::isKeyframe() const {
    return impl_ && (impl_->packet->flags & AV_PKT_FLAG_KEY);
}
std::size_t Packet::size() const {
    return impl_ ? static_cast<std::size_t>(impl_->packet->size) : 0;
}

// PacketReader

struct PacketReader::Impl {
    std::filesystem::path path;
    std::string where; // names the track in errors
    ffmpeg::InputPtr input;
    int index = 0;
    MediaTrack track;
    EncodedTrackFormat format;
};

PacketReader::PacketReader(const std::filesystem::path& path, const Options& options)
    : impl_(std::make_unique<Impl>()) {
    impl_->path = path;
    impl_->input = ffmpeg::openInput(path);
    AVFormatContext* input = impl_->input.get();
    if (options.trackIndex) {
        // With 2 streams, indices 0 and 1 pass and 2 throws; the cast keeps the comparison signed.
        if (*options.trackIndex < 0 || *options.trackIndex >= static_cast<int>(input->nb_streams))
            throw MediaError(path.string() + " has no track " + std::to_string(*options.trackIndex));
        impl_->index = *options.trackIndex;
    } else {
        impl_->index = ffmpeg::chooseTrack(input, std::nullopt, AVMEDIA_TYPE_AUDIO, path);
    }
    // Lets the demuxer skip the other tracks' data. next() still compares stream indices, so a
    // packet that comes through anyway is dropped there.
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (static_cast<int>(i) != impl_->index) input->streams[i]->discard = AVDISCARD_ALL;
    impl_->track = ffmpeg::describeTrack(input, impl_->index);
    impl_->where = "track " + std::to_string(impl_->index) + " of " + path.string();
    auto format = std::make_shared<EncodedTrackFormat::Impl>();
    format->parameters.reset(avcodec_parameters_alloc());
    if (!format->parameters) throw MediaError::fromCode("cannot allocate codec parameters", AVERROR(ENOMEM));
    // A deep copy, extradata included, so the format stays usable after the reader and its input
    // are gone.
    ffmpeg::check(avcodec_parameters_copy(format->parameters.get(), input->streams[impl_->index]->codecpar),
                  "cannot copy codec parameters");
    format->timeBase = input->streams[impl_->index]->time_base;
    impl_->format = EncodedTrackFormat(std::move(format));
}

PacketReader::~PacketReader() = default;
PacketReader::PacketReader(PacketReader&&) noexcept = default;
PacketReader& PacketReader::operator=(PacketReader&&) noexcept = default;

const MediaTrack& PacketReader::track() const {
    return impl_->track;
}
const EncodedTrackFormat& PacketReader::format() const {
    return impl_->format;
}

std::optional<Packet> PacketReader::next(std::stop_token stop) {
    auto packet = std::make_unique<Packet::Impl>();
    packet->packet = ffmpeg::makePacket();
    packet->timeBase = impl_->input->streams[impl_->index]->time_base;
    // One packet object serves the whole search, so each rejected packet must be unreferenced
    // before the next read. With track 1 chosen and packets of tracks 0, 0, 1 ahead, two are
    // dropped and the third is returned. Checking stop on every pass keeps a long run of other
    // tracks' packets cancellable.
    for (;;) {
        throwIfCancelled(stop);
        if (!ffmpeg::readPacket(impl_->input.get(), packet->packet.get(), impl_->where)) return std::nullopt;
        if (packet->packet->stream_index == impl_->index) return Packet(std::move(packet));
        av_packet_unref(packet->packet.get());
    }
}

} // namespace ostraline
