#include "session/PlaybackPlan.hpp"

#include "audio/PlaybackComposition.hpp"
#include "media/MediaAsset.hpp"
#include "media/MediaError.hpp"

#include <algorithm>
#include <charconv>

namespace ostraline {

namespace {

// Seconds as the shortest text that reads back as the same double, whatever the C locale.
std::string number(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc{} ? std::string(buffer, end) : std::string("0");
}

// What the plan needs to know of the movie; nothing of an unreadable one, which then plays as it
// is and fails in the player.
struct MovieFacts {
    int audioTracks = 0;
    double frameRate = 0;
};

MovieFacts readMovie(const std::filesystem::path& movie) {
    try {
        const MediaAsset asset = MediaAsset::open(movie);
        const auto video = asset.videoTracks();
        return {static_cast<int>(asset.audioTracks().size()),
                video.empty() ? 0 : video.front().frameRateValue()};
    } catch (const MediaError&) {
        return {};
    }
}

// Above the player's own tolerance of 5 ms for the first frame after a seek target.
constexpr double seekMargin = 0.006;

} // namespace

bool PlaybackPlan::needsComposition(bool cuts, bool processedAudio, int audioTrackCount) {
    return cuts || processedAudio || audioTrackCount >= 2;
}

double PlaybackPlan::seekTarget(double time) const {
    if (frameRate <= 0) return time;
    return std::max(time - 1 / frameRate + seekMargin, 0.0);
}

PlaybackPlan PlaybackPlan::forMovie(const std::filesystem::path& movie, double duration, int audioTrackCount,
                                    double frameRate) {
    PlaybackPlan plan;
    plan.frameRate = frameRate;
    plan.source = Source::movie;
    plan.audio = Audio::movieTrack;
    plan.target = movie.string();
    plan.duration = duration;
    plan.audioTrackCount = audioTrackCount;
    return plan;
}

PlaybackPlan PlaybackPlan::forComposition(const PlaybackComposition& composition,
                                          const std::optional<TimeMap>& cuts, double duration,
                                          int audioTrackCount, double frameRate) {
    PlaybackPlan plan;
    plan.frameRate = frameRate;
    plan.source = Source::composition;
    plan.target = timeline(composition);
    plan.duration = cuts ? cuts->outputDuration() : duration;
    plan.audioTrackCount = audioTrackCount;

    const auto audio = composition.audioTracks();
    const auto mix = std::find_if(audio.begin(), audio.end(), [](const auto& t) { return t.preTrimmed; });
    if (mix != audio.end()) {
        // The timeline carries the movie's own tracks too; the mix comes after them and is the one
        // selected. Appending one item takes the path whole (a list value would split it at ':').
        plan.audio = Audio::processedMix;
        plan.fileOptions = {{"audio-files-append", mix->file.string()},
                            {"aid", std::to_string(audioTrackCount + 1)}};
    } else if (audio.size() >= 2) {
        plan.audio = Audio::mixedTracks;
        plan.fileOptions = {{"lavfi-complex", mixFilter(static_cast<int>(audio.size()))}};
    } else {
        plan.audio = Audio::movieTrack;
    }
    return plan;
}

PlaybackPlan PlaybackPlan::make(const std::filesystem::path& movie, double duration,
                                const std::optional<TimeMap>& trim,
                                const std::optional<std::filesystem::path>& processedAudio) {
    const std::optional<TimeMap> cuts = trim && !trim->isIdentity() ? trim : std::nullopt;
    const MovieFacts facts = readMovie(movie);
    if (!needsComposition(cuts.has_value(), processedAudio.has_value(), facts.audioTracks)) {
        return forMovie(movie, duration, facts.audioTracks, facts.frameRate);
    }
    if (const auto composition = PlaybackComposition::make(movie, cuts, processedAudio)) {
        return forComposition(*composition, cuts, duration, facts.audioTracks, facts.frameRate);
    }
    return forMovie(movie, duration, facts.audioTracks, facts.frameRate);
}

std::string PlaybackPlan::timeline(const PlaybackComposition& composition) {
    const auto video = composition.videoTracks();
    const auto audio = composition.audioTracks();
    const PlaybackComposition::Track* track =
        !video.empty() ? &video.front() : (!audio.empty() ? &audio.front() : nullptr);
    if (!track) return {};
    const std::string path = track->file.string();
    std::string text = "edl://";
    for (const auto& segment : track->segments) {
        text += "%" + std::to_string(path.size()) + "%" + path;
        text += ",start=" + number(segment.sourceStart.seconds());
        text += ",length=" + number(segment.duration.seconds());
        text += ";";
    }
    return text;
}

std::string PlaybackPlan::mixFilter(int tracks) {
    std::string filter;
    for (int i = 1; i <= tracks; ++i)
        filter += "[aid" + std::to_string(i) + "] ";
    return filter + "amix=inputs=" + std::to_string(tracks) + ":normalize=0 [ao]";
}

} // namespace ostraline
