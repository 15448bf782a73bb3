/*
 * Translates an export preset into writer settings, times the video frames and feeds audio into
 * the movie. The settings functions refuse a size, rate or codec they cannot use by throwing
 * before a writer is involved. An AudioFeed settles on copying packets or encoding samples when it
 * is built, then holds at most one item read ahead. That item lets writeUntil compare its start
 * time with the video's progress and keep it for a later call if it is too early.
 */
#include "export/ExportOutput.hpp"

#include "media/MediaAsset.hpp"
#include "media/MediaError.hpp"

#include <cmath>
#include <string>

namespace ostraline::exporting {

namespace {

// The largest picture side the encoders and GL take here.
constexpr double maximumSide = 16384;

// Used both for the samples requested from AudioReader and for the encoder's track, so the two
// formats cannot drift apart.
constexpr AudioEncoderSettings encodedAudio{48000, 2, 160000};

VideoCodec videoCodec(ExportPreset::Codec codec) {
    switch (codec) {
    case ExportPreset::Codec::hevc:
        return VideoCodec::hevc;
    case ExportPreset::Codec::prores4444:
        return VideoCodec::prores4444;
    case ExportPreset::Codec::hevcWithAlpha:
        // Writing it would drop the alpha the preset promises: refuse rather than write an opaque file.
        throw writerFailed(
            MovieWriter::hevcEncoderAcceptsAlpha()
                ? "HEVC with alpha cannot be written by this version"
                : "HEVC with alpha cannot be encoded here: the HEVC encoder has no pixel format with alpha");
    // The last two have no writer codec of their own here and come out as H.264, just as
    // containerFormat turns their containers into MPEG-4.
    case ExportPreset::Codec::h264:
    case ExportPreset::Codec::vp9:
    case ExportPreset::Codec::palette:
        return VideoCodec::h264;
    }
    return VideoCodec::h264;
}

int outputSide(double value, const char* what) {
    // Truncation comes before the range check: 1080.7 gives 1080, while 0.9 gives 0 and is
    // refused. The check must precede the cast, because converting NaN or a value too large for
    // int is undefined.
    const double side = std::trunc(value);
    if (!std::isfinite(side) || side < 1 || side > maximumSide)
        throw writerFailed(std::string("invalid output ") + what);
    return static_cast<int>(side);
}

TimeBase rateFraction(double frameRate) {
    // Whole rates stay exact, so 30 gives 30/1; others keep three decimals, so 29.97 gives
    // 29970/1000.
    if (std::abs(frameRate - std::round(frameRate)) < 1e-9)
        return {static_cast<int>(std::lround(frameRate)), 1};
    return {static_cast<int>(std::lround(frameRate * 1000)), 1000};
}

// The reader of audio track `ordinal` of `file`: its packets where `container` stores them as they
// are, else its samples for the AAC encoder.
std::variant<PacketReader, AudioReader> openAudio(ContainerFormat container,
                                                  const std::filesystem::path& file, int ordinal) {
    const auto tracks = MediaAsset::open(file).audioTracks();
    if (ordinal < 0 || ordinal >= static_cast<int>(tracks.size()))
        throw MediaError("no audio track " + std::to_string(ordinal) + " in " + file.string());
    // `ordinal` counts audio tracks only, whereas the readers take the track's index as the asset
    // reports it.
    const int index = tracks[static_cast<std::size_t>(ordinal)].index;
    PacketReader packets(file, PacketReader::Options{index});
    if (MovieWriter::canPassThrough(container, packets.format())) return packets;
    AudioReader::Options options;
    options.trackIndex = index;
    options.sampleRate = encodedAudio.sampleRate;
    options.channels = encodedAudio.channels;
    return AudioReader(file, options);
}

} // namespace

ContainerFormat containerFormat(const ExportPreset& preset) {
    return preset.container == ExportPreset::Container::mov ? ContainerFormat::quickTime
                                                            : ContainerFormat::mpeg4;
}

VideoSettings videoSettings(const ExportPreset& preset) {
    VideoSettings settings;
    settings.codec = videoCodec(preset.codec);
    settings.width = outputSide(preset.size.width, "width");
    settings.height = outputSide(preset.size.height, "height");
    if (!std::isfinite(preset.frameRate) || !(preset.frameRate > 0) || preset.frameRate > 1000)
        throw writerFailed("invalid frame rate");
    // Must be the clock's own time base, since the times FrameClock::time returns are counted in
    // it.
    settings.timeBase = FrameClock::timeBase;
    settings.frameRate = rateFraction(preset.frameRate);
    return settings;
}

MediaTime FrameClock::time(std::int64_t index) {
    // Computed from the index rather than by adding a step, so rounding never accumulates: at
    // 23.976 fps, frames 1, 2 and 3 fall on 3754, 7508 and 11261.
    std::int64_t pts = std::llround(static_cast<double>(index) * timeBase.den / frameRate_);
    if (last_ && pts <= *last_) pts = *last_ + 1;
    last_ = pts;
    return {pts, timeBase};
}

AudioFeed::AudioFeed(MovieWriter& movie, ContainerFormat container, const std::filesystem::path& file,
                     int ordinal)
    : source_(openAudio(container, file, ordinal)) {
    if (const auto* packets = std::get_if<PacketReader>(&source_))
        track_ = movie.addPassthroughTrack(packets->format());
    else
        track_ = movie.addAudioTrack(encodedAudio);
}

void AudioFeed::writeUntil(MovieWriter& movie, double seconds, const std::stop_token& stop) {
    // fill() must come first: pendingTime() needs a pending item. An item that starts at or after
    // `seconds` stays pending; an infinite limit drains the track.
    while (fill(stop) && pendingTime() < seconds)
        writePending(movie);
}

bool AudioFeed::fill(const std::stop_token& stop) {
    if (ended_) return false;
    // An item not yet written must stay, or reading on would lose it.
    if (pendingPacket_ || pendingChunk_) return true;
    if (auto* packets = std::get_if<PacketReader>(&source_))
        pendingPacket_ = packets->next(stop);
    else
        pendingChunk_ = std::get<AudioReader>(source_).next(stop);
    ended_ = !pendingPacket_ && !pendingChunk_;
    return !ended_;
}

double AudioFeed::pendingTime() const {
    return pendingPacket_ ? pendingPacket_->presentationTime().seconds()
                          : pendingChunk_->presentationTime.seconds();
}

void AudioFeed::writePending(MovieWriter& movie) {
    if (pendingPacket_) {
        movie.appendPacket(track_, *pendingPacket_);
        // Cleared only after the append succeeded; the empty slot is what makes fill() read again.
        pendingPacket_.reset();
    } else if (pendingChunk_) {
        movie.appendAudio(track_, pendingChunk_->samples, pendingChunk_->presentationTime);
        pendingChunk_.reset();
    }
}

} // namespace ostraline::exporting
