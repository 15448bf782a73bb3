#pragma once
// Internal to the export library: the movie an export writes — its container and video track from
// the preset, the times of its frames, and its audio tracks fed from files as the video goes in.
#ifndef OSTRALINE_INSIDE_EXPORT
#error "export/ExportOutput.hpp is internal to ostraline::export"
#endif

#include "export/ExportPreset.hpp"
#include "export/Exporter.hpp"
#include "media/AudioReader.hpp"
#include "media/MediaTime.hpp"
#include "media/MovieWriter.hpp"
#include "media/PacketReader.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

namespace ostraline::exporting {

// The exporter's failure of a reading or writing step, with what failed.
inline Exporter::ExportError writerFailed(std::string text) {
    return Exporter::ExportError(Exporter::ExportError::Kind::writerFailed, std::move(text));
}

// The container of the preset's movie (every container but QuickTime is written as MPEG-4).
ContainerFormat containerFormat(const ExportPreset& preset);
// The video track an export through `preset` writes. Throws Exporter::ExportError (writerFailed)
// for what cannot be encoded here (HEVC with alpha) and for a size or frame rate out of range.
VideoSettings videoSettings(const ExportPreset& preset);

// The times of the exported frames: frame `index` is shown from index ÷ frame rate seconds, on a
// 1/90000 s time base (fine enough for every common rate: 24, 25, 30, 50, 60, 120 divide it), each
// later than the one before.
class FrameClock {
public:
    static constexpr TimeBase timeBase{1, 90000};

    explicit FrameClock(double frameRate)
        : frameRate_(frameRate) {}
    MediaTime time(std::int64_t index);

private:
    double frameRate_;
    std::optional<std::int64_t> last_;
};

// One audio track of the exported movie and where its data comes from: audio track `ordinal`
// (0 = the file's first) of `file`, its packets copied as stored where the container takes the
// codec, otherwise decoded and encoded as AAC at 48000 Hz, 2 channels, 160000 bit/s.
class AudioFeed {
public:
    // Adds the track to `movie`, which has not started. Throws MediaError.
    AudioFeed(MovieWriter& movie, ContainerFormat container, const std::filesystem::path& file, int ordinal);

    // Writes every packet or run of samples that starts before `seconds` into `movie`. Throws
    // MediaError, or OperationCancelled once `stop` is requested.
    void writeUntil(MovieWriter& movie, double seconds, const std::stop_token& stop);

private:
    // Reads ahead one packet or run of samples; false at the end of the track.
    bool fill(const std::stop_token& stop);
    double pendingTime() const;
    void writePending(MovieWriter& movie);

    MovieWriter::TrackId track_ = 0;
    std::variant<PacketReader, AudioReader> source_;
    std::optional<Packet> pendingPacket_;
    std::optional<AudioChunk> pendingChunk_;
    bool ended_ = false;
};

} // namespace ostraline::exporting
