// Only media-layer headers here: see ExportMedia.hpp.
#include "export/ExportMedia.hpp"

#include "media/AudioReader.hpp"
#include "media/MediaAsset.hpp"
#include "media/MediaError.hpp"
#include "media/MovieWriter.hpp"
#include "media/PacketReader.hpp"
#include "media/VideoFrame.hpp"
#include "media/VideoFrameReader.hpp"

#include <cmath>
#include <variant>

namespace ostraline::exportmedia {

namespace {

// Fine enough for every common frame rate (24, 25, 30, 50, 60, 120 divide it).
constexpr TimeBase videoTimeBase{1, 90000};

VideoCodec toMediaCodec(OutputCodec codec) {
    switch (codec) {
    case OutputCodec::h264:
        return VideoCodec::h264;
    case OutputCodec::hevc:
        return VideoCodec::hevc;
    case OutputCodec::prores4444:
        return VideoCodec::prores4444;
    }
    // Reached only by a value outside the enumerators; the switch has no default label.
    return VideoCodec::h264;
}

// Whole rates become n/1, others are rounded to thousandths: 30 gives 30/1, 29.97 gives
// 29970/1000. Frame times do not depend on this rounding, since appendVideo divides by the
// original double.
TimeBase rateFraction(double frameRate) {
    if (std::abs(frameRate - std::round(frameRate)) < 1e-9)
        return {static_cast<int>(std::lround(frameRate)), 1};
    return {static_cast<int>(std::lround(frameRate * 1000)), 1000};
}

// Shared by addVideo and toolArguments, which keeps the tool's options in step with the settings
// of the track written here.
VideoSettings videoSettings(OutputCodec codec, int width, int height, double frameRate) {
    VideoSettings settings;
    settings.codec = toMediaCodec(codec);
    settings.width = width;
    settings.height = height;
    settings.timeBase = videoTimeBase;
    settings.frameRate = rateFraction(frameRate);
    return settings;
}

} // namespace

RecordingTracks probeRecording(const std::filesystem::path& path) {
    const MediaAsset asset = MediaAsset::open(path);
    RecordingTracks tracks;
    const auto video = asset.videoTracks();
    // Without a video track the size stays 0 × 0. With several, the first one gives the size.
    if (!video.empty()) {
        tracks.hasVideo = true;
        tracks.width = video.front().width;
        tracks.height = video.front().height;
    }
    tracks.audioTracks = static_cast<int>(asset.audioTracks().size());
    return tracks;
}

// Defined here so that the header can hold a picture without naming the media layer's frame type.
struct Picture::Impl {
    VideoFrame frame;
};

// The special members are defaulted here, not in the header, because destroying the unique_ptr
// needs the complete Impl.
Picture::Picture() = default;
Picture::~Picture() = default;
Picture::Picture(Picture&&) noexcept = default;
Picture& Picture::operator=(Picture&&) noexcept = default;
Picture::Picture(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}

Picture Picture::allocate(int width, int height) {
    return Picture(std::make_unique<Impl>(Impl{VideoFrame::allocate(width, height)}));
}

// A default-constructed or moved-from picture has no Impl. It counts as empty, and the accessors
// below then return 0 or null.
bool Picture::isEmpty() const {
    return !impl_ || impl_->frame.isEmpty();
}
int Picture::width() const {
    return impl_ ? impl_->frame.width() : 0;
}
int Picture::height() const {
    return impl_ ? impl_->frame.height() : 0;
}
int Picture::stride() const {
    return impl_ ? impl_->frame.stride() : 0;
}
const std::uint8_t* Picture::data() const {
    return impl_ ? impl_->frame.data() : nullptr;
}
std::uint8_t* Picture::data() {
    return impl_ ? impl_->frame.data() : nullptr;
}

struct FrameSource::Impl {
    VideoFrameReader reader;
};

FrameSource::FrameSource(const std::filesystem::path& path)
    : impl_(std::make_unique<Impl>(Impl{VideoFrameReader(path)})) {}
FrameSource::~FrameSource() = default;

std::optional<SourceFrame> FrameSource::next(std::stop_token stop) {
    std::optional<VideoFrame> frame = impl_->reader.next(stop);
    if (!frame) return std::nullopt;
    // Read before the frame is moved into the picture below; afterwards the frame must not be
    // asked for its time.
    const double time = frame->presentationTime().seconds();
    return SourceFrame{Picture(std::make_unique<Picture::Impl>(Picture::Impl{std::move(*frame)})), time};
}

namespace {

// One audio track of the output and where its data comes from.
struct AudioFeed {
    MovieWriter::TrackId track = 0;
    // Packets copied as stored, or samples decoded for the AAC encoder.
    std::variant<PacketReader, AudioReader> source;
    // At most one of the two pending slots is filled, depending on which reader `source` holds.
    std::optional<Packet> pendingPacket;
    std::optional<AudioChunk> pendingChunk;
    // Stays set once the reader has returned nothing, so the reader is not called again.
    bool ended = false;

    AudioFeed(MovieWriter::TrackId track, PacketReader reader)
        : track(track)
        , source(std::move(reader)) {}
    AudioFeed(MovieWriter::TrackId track, AudioReader reader)
        : track(track)
        , source(std::move(reader)) {}

    // Reads ahead one packet or chunk; false at the end of the track.
    bool fill(const std::stop_token& stop) {
        if (ended) return false;
        // An item held back by an earlier call is kept, so fill() can be repeated without losing
        // data.
        if (pendingPacket || pendingChunk) return true;
        if (auto* packets = std::get_if<PacketReader>(&source))
            pendingPacket = packets->next(stop);
        else
            pendingChunk = std::get<AudioReader>(source).next(stop);
        ended = !pendingPacket && !pendingChunk;
        return !ended;
    }

    // Call only after fill() has returned true: with both slots empty this would dereference an
    // empty optional.
    double pendingTime() const {
        return pendingPacket ? pendingPacket->presentationTime().seconds()
                             : pendingChunk->presentationTime.seconds();
    }

    // Emptying the slot after the append is what lets the next fill() read on.
    void writePending(MovieWriter& writer) {
        if (pendingPacket) {
            writer.appendPacket(track, *pendingPacket);
            pendingPacket.reset();
        } else if (pendingChunk) {
            writer.appendAudio(track, pendingChunk->samples, pendingChunk->presentationTime);
            pendingChunk.reset();
        }
    }
};

} // namespace

struct MovieOutput::Impl {
    MovieWriter writer;
    ContainerFormat container;
    std::optional<MovieWriter::TrackId> video;
    double frameRate = 0;
    // Time of the last appended frame in 1/90000 s ticks; empty before the first.
    std::optional<std::int64_t> lastPts;
    std::vector<AudioFeed> audio;

    // Goes through the tracks in turn, writing each up to the limit. The limit is exclusive: with
    // `until` at 1.0, a packet at 0.98 is written and one at 1.0 stays pending for a later call.
    // fill() has to come first in the condition, because pendingTime() needs a filled slot.
    void writeAudio(double until, const std::stop_token& stop) {
        for (AudioFeed& feed : audio) {
            while (feed.fill(stop) && feed.pendingTime() < until)
                feed.writePending(writer);
        }
    }
};

MovieOutput::MovieOutput(const std::filesystem::path& path, bool quickTime) {
    const ContainerFormat container = quickTime ? ContainerFormat::quickTime : ContainerFormat::mpeg4;
    // The initialisers follow the order of Impl's members, so a new or moved member has to be
    // matched here.
    impl_ = std::make_unique<Impl>(Impl{MovieWriter(path, container), container, {}, 0, {}, {}});
}

MovieOutput::~MovieOutput() = default;

void MovieOutput::addVideo(OutputCodec codec, int width, int height, double frameRate) {
    // Written as !(frameRate > 0) so that NaN is refused too. The check comes before the track is
    // added, and appendVideo later divides by this rate.
    if (!(frameRate > 0) || !std::isfinite(frameRate) || frameRate > 1000)
        throw MediaError("invalid frame rate " + std::to_string(frameRate));
    impl_->video = impl_->writer.addVideoTrack(videoSettings(codec, width, height, frameRate));
    impl_->frameRate = frameRate;
}

void MovieOutput::addAudio(const std::filesystem::path& file, int ordinal) {
    const MediaAsset asset = MediaAsset::open(file);
    const auto tracks = asset.audioTracks();
    if (ordinal < 0 || ordinal >= static_cast<int>(tracks.size()))
        throw MediaError("no audio track " + std::to_string(ordinal) + " in " + file.string());
    // `ordinal` counts audio tracks only, while both readers take the index that the asset reports
    // for the track.
    const int index = tracks[static_cast<std::size_t>(ordinal)].index;
    // Opened first because its format decides between copying and encoding. If the packets cannot
    // be copied, this reader goes unused and the file is opened again for decoding.
    PacketReader packets(file, PacketReader::Options{index});
    if (MovieWriter::canPassThrough(impl_->container, packets.format())) {
        const MovieWriter::TrackId track = impl_->writer.addPassthroughTrack(packets.format());
        impl_->audio.emplace_back(track, std::move(packets));
        return;
    }
    AudioReader::Options options;
    options.trackIndex = index;
    // Sample rate and channel count must match the encoder settings given to addAudioTrack below.
    options.sampleRate = 48000;
    options.channels = 2;
    AudioReader samples(file, options);
    const MovieWriter::TrackId track =
        impl_->writer.addAudioTrack(ostraline::AudioEncoderSettings{48000, 2, 160000});
    impl_->audio.emplace_back(track, std::move(samples));
}

void MovieOutput::start() {
    impl_->writer.start();
}

void MovieOutput::appendVideo(const Picture& picture, std::int64_t index) {
    if (!impl_->video) throw MediaError("the movie has no video track");
    if (picture.isEmpty()) throw MediaError("no picture for frame " + std::to_string(index));
    // Computed from the frame index rather than by adding up durations, so rounding errors do not
    // accumulate. At 30 frames per second frame 1 falls on tick 3000; at 29.97 it falls on 3003.
    std::int64_t pts = std::llround(static_cast<double>(index) * videoTimeBase.den / impl_->frameRate);
    // Keeps times strictly increasing when an index repeats: frame 1 sent twice at 30 frames per
    // second gets ticks 3000 and 3001.
    if (impl_->lastPts && pts <= *impl_->lastPts) pts = *impl_->lastPts + 1;
    impl_->writer.appendVideo(*impl_->video,
                              BgraView{picture.data(), picture.width(), picture.height(), picture.stride()},
                              MediaTime(pts, videoTimeBase));
    // Recorded only after the append succeeded, so a frame that throws does not use up its time.
    impl_->lastPts = pts;
}

void MovieOutput::writeAudioUntil(double seconds, std::stop_token stop) {
    impl_->writeAudio(seconds, stop);
}

void MovieOutput::finish(std::stop_token stop) {
    // A movie without video skips this step, and its audio is still written.
    if (impl_->video) impl_->writer.finishTrack(*impl_->video);
    // Every finite time lies below infinity, so each track is written until fill() returns false.
    // This has to precede the writer's finish(), which closes the file.
    impl_->writeAudio(std::numeric_limits<double>::infinity(), stop);
    impl_->writer.finish();
}

void MovieOutput::cancel() noexcept {
    impl_->writer.cancel();
}

bool MovieOutput::hevcAcceptsAlpha() {
    return MovieWriter::hevcEncoderAcceptsAlpha();
}

// Static, so the options can be had without opening an output file.
std::vector<std::string> MovieOutput::toolArguments(OutputCodec codec, int width, int height,
                                                    double frameRate) {
    return MovieWriter::toolArguments(videoSettings(codec, width, height, frameRate));
}

} // namespace ostraline::exportmedia
