#pragma once
// Reads one track's compressed packets as stored, in file order, for copying them into a new movie
// without decoding (MovieWriter::addPassthroughTrack). One reader belongs to one thread at a time.

#include "media/MediaAsset.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>

namespace ostraline {

// The codec parameters of a stored track (codec, extradata, sample rate, layout, size, …), opaque
// to callers. Copyable and immutable; safe to share between threads.
class EncodedTrackFormat {
public:
    EncodedTrackFormat();
    ~EncodedTrackFormat();
    EncodedTrackFormat(const EncodedTrackFormat&);
    EncodedTrackFormat& operator=(const EncodedTrackFormat&);

    MediaType type() const;
    std::string codecName() const;
    TimeBase timeBase() const;

    struct Impl;
    const Impl* impl() const { return impl_.get(); }
    explicit EncodedTrackFormat(std::shared_ptr<const Impl> impl);

private:
    std::shared_ptr<const Impl> impl_;
};

// One compressed packet with its timestamps in its track's time base. Move-only.
class Packet {
public:
    Packet();
    ~Packet();
    Packet(Packet&&) noexcept;
    Packet& operator=(Packet&&) noexcept;

    MediaTime presentationTime() const;
    MediaTime decodeTime() const;
    MediaTime duration() const;
    bool isKeyframe() const;
    std::size_t size() const;

    struct Impl;
    Impl* impl() const { return impl_.get(); }
    explicit Packet(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

class PacketReader {
public:
    struct Options {
        // The track to read; none = the first audio track.
        std::optional<int> trackIndex;
    };

    // Throws MediaError when the file cannot be opened or has no such track.
    explicit PacketReader(const std::filesystem::path& path)
        : PacketReader(path, Options{}) {}
    PacketReader(const std::filesystem::path& path, const Options& options);
    ~PacketReader();
    PacketReader(PacketReader&&) noexcept;
    PacketReader& operator=(PacketReader&&) noexcept;

    const MediaTrack& track() const;
    const EncodedTrackFormat& format() const;

    // The next packet of the track, or none at the end; a file cut short ends at its last complete
    // packet. Throws MediaError on a read failure and OperationCancelled when `stop` has been
    // requested.
    std::optional<Packet> next(std::stop_token stop = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace ostraline
