/*
 * Reads a file's container name, tags and tracks into a value that outlives the open input. open()
 * describes every stream, has measureByPackets() fill in video and audio tracks that came out
 * without a duration, and only then derives the file's length from the latest track end. The
 * lookups by type and index return copies of the stored tracks.
 */
#include "media/MediaAsset.hpp"

#include "media/FfmpegSupport.hpp"

#include <algorithm>

namespace ostraline {

namespace {

// Finds each listed track's extent by reading the packets: for files whose header does not state
// it (a fragmented movie whose writer stopped before its index).
void measureByPackets(AVFormatContext* input, std::vector<MediaTrack>& tracks,
                      const std::vector<int>& wanted) {
    std::vector<std::int64_t> first(input->nb_streams, AV_NOPTS_VALUE),
        last(input->nb_streams, AV_NOPTS_VALUE);
    std::vector<std::int64_t> count(input->nb_streams, 0);
    ffmpeg::PacketPtr packet = ffmpeg::makePacket();
    while (av_read_frame(input, packet.get()) >= 0) {
        const int i = packet->stream_index;
        if (packet->pts != AV_NOPTS_VALUE) {
            // Packets arrive in decoding order, so timestamps may jump back and both ends need a
            // comparison. Timestamps 0, 3, 1, 2 with duration 1 give the extent 0 to 4.
            if (first[i] == AV_NOPTS_VALUE || packet->pts < first[i]) first[i] = packet->pts;
            const std::int64_t end = packet->pts + std::max<std::int64_t>(packet->duration, 0);
            if (last[i] == AV_NOPTS_VALUE || end > last[i]) last[i] = end;
        }
        ++count[i];
        av_packet_unref(packet.get());
    }
    for (int i : wanted) {
        MediaTrack& track = tracks[i];
        // Without a single timestamp the track keeps the range and frame count that
        // describeTrack() gave it.
        if (first[i] == AV_NOPTS_VALUE) continue;
        track.timeRange = ffmpeg::presentedRange(first[i], last[i] - first[i], track.timeBase);
        if (track.frameCount == 0) track.frameCount = count[i];
    }
}

} // namespace

MediaAsset MediaAsset::open(const std::filesystem::path& path) {
    ffmpeg::InputPtr input = ffmpeg::openInput(path);
    MediaAsset asset;
    asset.path_ = path;
    asset.formatName_ = input->iformat->name;
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(input->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
        asset.tags_[entry->key] = entry->value;

    std::vector<int> unmeasured;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        asset.tracks_.push_back(ffmpeg::describeTrack(input.get(), static_cast<int>(i)));
        const MediaTrack& track = asset.tracks_.back();
        if (track.type != MediaType::other && track.timeRange.duration.value <= 0)
            unmeasured.push_back(static_cast<int>(i));
    }
    // Reads the input to its end, so it is slow for large files and runs only when needed. It must
    // come before the loop below, which uses the measured ranges.
    if (!unmeasured.empty()) measureByPackets(input.get(), asset.tracks_, unmeasured);

    const TimeBase micro{1, 1000000};
    MediaTime duration = MediaTime::zero(micro);
    // Takes the latest end, not the longest duration: a track that starts at 0.5 s and lasts 2 s
    // counts as 2500000.
    for (const MediaTrack& track : asset.tracks_)
        if (track.type != MediaType::other)
            duration = std::max(duration, track.timeRange.end().rescaled(micro));
    // The container's own figure serves when no track gave a length and none had to be measured,
    // as with a file of subtitles only. FFmpeg states it in microseconds, so it needs no
    // rescaling.
    if (duration.value == 0 && input->duration > 0 && unmeasured.empty()) duration = {input->duration, micro};
    asset.duration_ = duration;
    return asset;
}

std::vector<MediaTrack> MediaAsset::tracks(MediaType type) const {
    std::vector<MediaTrack> result;
    for (const MediaTrack& track : tracks_)
        if (track.type == type) result.push_back(track);
    return result;
}

std::optional<MediaTrack> MediaAsset::track(int index) const {
    if (index < 0 || index >= static_cast<int>(tracks_.size())) return std::nullopt;
    return tracks_[index];
}

} // namespace ostraline
