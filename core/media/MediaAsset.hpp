#pragma once
// What a movie or audio file holds, read once when it is opened: its container, duration, tags and
// tracks. A plain value: it keeps no file open, can be copied and read from any thread. Readers
// (VideoFrameReader, AudioReader, PacketReader) open the file again for themselves.

#include "media/MediaTime.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ostraline {

enum class MediaType { video, audio, other };

// One track (stream) of a file. Fields that do not apply to its media type are 0 or empty.
struct MediaTrack {
    // The track's position among all tracks of the file (FFmpeg's stream index); readers take it.
    int index = 0;
    MediaType type = MediaType::other;
    // FFmpeg's codec name: "h264", "hevc", "prores", "aac", "pcm_s16le", …
    std::string codecName;
    // The four-character code stored in the file ("hvc1", "avc1", "ap4h", "mp4a"); empty if none.
    std::string codecTag;
    // The unit of the track's timestamps.
    TimeBase timeBase;
    // Where the track lies on the file's time line, in `timeBase`, from time zero on (what a file
    // keeps before zero, such as an encoder's priming, is never presented). For a file whose header
    // does not state a duration (for example a fragmented movie whose writer died) the extent is
    // found by reading the track's packets.
    MediaTimeRange timeRange;
    // Number of frames (video) or packets (audio) the file states, or as counted when the extent was
    // found by reading the packets; otherwise 0 when the file does not say (a fragmented movie).
    std::int64_t frameCount = 0;
    // Average bit rate in bit/s as stated by the file, 0 when unknown.
    std::int64_t bitRate = 0;

    // Video: picture size in pixels, average frame rate (frames per second as a fraction; {0, 1} when
    // unknown) and FFmpeg's name of the decoded pixel format ("yuv420p", "yuva444p10le", …).
    int width = 0;
    int height = 0;
    TimeBase frameRate{0, 1};
    std::string pixelFormat;
    // Whether the track's pixel format carries an alpha channel.
    bool hasAlpha = false;

    // Audio: samples per second and channel count.
    int sampleRate = 0;
    int channels = 0;

    // The track's metadata ("language", "handler_name", …).
    std::map<std::string, std::string> tags;

    double frameRateValue() const {
        return frameRate.num > 0 && frameRate.den > 0 ? double(frameRate.num) / frameRate.den : 0.0;
    }
    friend bool operator==(const MediaTrack&, const MediaTrack&) = default;
};

class MediaAsset {
public:
    // Opens `path` and reads its header and track list. Throws MediaError (with av_strerror's text)
    // for a missing, unreadable, truncated or non-media file.
    static MediaAsset open(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return path_; }
    // FFmpeg's demuxer names, e.g. "mov,mp4,m4a,3gp,3g2,mj2".
    const std::string& formatName() const { return formatName_; }
    // Length of the whole file: the latest end of any track, in microseconds {1, 1000000}.
    MediaTime duration() const { return duration_; }
    // The file's metadata ("title", "major_brand", "encoder", …).
    const std::map<std::string, std::string>& tags() const { return tags_; }

    // Every track in file order.
    const std::vector<MediaTrack>& tracks() const { return tracks_; }
    // The tracks of one media type, in file order.
    std::vector<MediaTrack> tracks(MediaType type) const;
    std::vector<MediaTrack> videoTracks() const { return tracks(MediaType::video); }
    std::vector<MediaTrack> audioTracks() const { return tracks(MediaType::audio); }
    // The track with this stream index, if any.
    std::optional<MediaTrack> track(int index) const;

private:
    std::filesystem::path path_;
    std::string formatName_;
    MediaTime duration_;
    std::map<std::string, std::string> tags_;
    std::vector<MediaTrack> tracks_;
};

} // namespace ostraline
