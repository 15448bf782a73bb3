/*
 * Supplies the texts and zoom limits of the camera styles, edits the list of zoom beats, and reads
 * camera tracks in both the current and the older form. decode prefers stored beats and calls
 * migrate only when there are none but keyframes are present. migrate sorts the keyframes,
 * collects each zoomed stretch in a run and flushes the run into one beat. The beat list itself
 * stays in stored order: ordered sorts a copy, while update and remove find beats by id.
 */
#include "model/CameraTrack.hpp"

#include <algorithm>

namespace ostraline {

std::string_view displayName(CameraTrack::Style style) {
    switch (style) {
    case CameraTrack::Style::off:
        return "Full UI";
    case CameraTrack::Style::subtle:
        return "Subtle";
    case CameraTrack::Style::dynamic:
        return "Dynamic";
    case CameraTrack::Style::cinematic:
        return "Cinematic";
    }
    return {};
}

std::string_view summary(CameraTrack::Style style) {
    switch (style) {
    case CameraTrack::Style::off:
        return "Never zooms. Shows the whole interface.";
    case CameraTrack::Style::subtle:
        return "Gentle moves, up to 1.4×.";
    case CameraTrack::Style::dynamic:
        return "Follows the action, up to 1.9×.";
    case CameraTrack::Style::cinematic:
        return "Close and deliberate, up to 2.6×.";
    }
    return {};
}

// summary repeats these limits in words, such as "up to 1.9×" for dynamic, so the two have to
// change together.
double maximumScale(CameraTrack::Style style) {
    switch (style) {
    case CameraTrack::Style::off:
        return 1.0;
    case CameraTrack::Style::subtle:
        return 1.4;
    case CameraTrack::Style::dynamic:
        return 1.9;
    case CameraTrack::Style::cinematic:
        return 2.6;
    }
    return 1.0;
}

CameraTrack::LegacyKeyframe CameraTrack::LegacyKeyframe::decode(const JsonReader& reader) {
    LegacyKeyframe keyframe;
    keyframe.time = reader.decode<double>("time");
    keyframe.center = reader.decode<Point>("center");
    keyframe.scale = reader.decode<double>("scale");
    keyframe.isGenerated = reader.decodeIfPresent<bool>("isGenerated");
    return keyframe;
}

CameraTrack::CameraTrack(std::vector<ZoomBeat> beats, Style style)
    : beats(std::move(beats))
    , style(style) {}

std::vector<ZoomBeat> CameraTrack::ordered() const {
    auto out = beats;
    std::stable_sort(out.begin(), out.end(),
                     [](const ZoomBeat& a, const ZoomBeat& b) { return a.start < b.start; });
    return out;
}

void CameraTrack::update(const ZoomBeat& beat) {
    const auto it =
        std::find_if(beats.begin(), beats.end(), [&](const ZoomBeat& b) { return b.id == beat.id; });
    if (it == beats.end()) return;
    *it = beat;
    // Any edit makes the beat hand-made, so regeneration keeps it.
    it->isGenerated = false;
}

void CameraTrack::remove(const Uuid& id) {
    std::erase_if(beats, [&](const ZoomBeat& b) { return b.id == id; });
}

std::vector<ZoomBeat> CameraTrack::migrate(std::vector<LegacyKeyframe> keyframes) {
    constexpr double zoomedAbove = 1.001;
    std::stable_sort(keyframes.begin(), keyframes.end(),
                     [](const LegacyKeyframe& a, const LegacyKeyframe& b) { return a.time < b.time; });

    std::vector<ZoomBeat> out;
    std::vector<LegacyKeyframe> run;
    // Turns the collected run into one beat and empties it for the next stretch. For keyframes at
    // 0, 2, 4 and 5 s with scales 1, 1.8, 1.8 and 1, the run holds the first three, and the
    // keyframe at 5 s flushes it: the beat lasts from 0 to 5 with scale 1.8 and the centre of the
    // keyframe at 2 s.
    const auto flush = [&](std::optional<double> nextTime) {
        if (run.empty()) return;
        double peak = run.front().scale;
        for (const auto& k : run)
            peak = std::max(peak, k.scale);
        // The first keyframe at the peak gives the centre. The exact comparison works because peak
        // is a copy of one of these scales.
        Point centre = run.front().center;
        for (const auto& k : run) {
            if (k.scale == peak) {
                centre = k.center;
                break;
            }
        }
        // A run still open after the last keyframe ends at that keyframe's own time, so a lone
        // zoomed keyframe gives a beat whose start equals its end.
        const double end = nextTime ? *nextTime : run.back().time;
        // Only an explicit false marks the beat as hand-made; a keyframe without the flag counts
        // as generated. The lead-in is part of the run and is checked too.
        const bool generated = std::none_of(run.begin(), run.end(),
                                            [](const LegacyKeyframe& k) { return k.isGenerated == false; });
        out.emplace_back(Uuid(), run.front().time, end, centre, peak, 0.35, 0.35, Easing::easeInOut,
                         generated);
        run.clear();
    };

    for (std::size_t i = 0; i < keyframes.size(); ++i) {
        const auto& k = keyframes[i];
        if (k.scale > zoomedAbove) {
            // The lead-in may be the keyframe that closed the previous run; then the earlier beat
            // ends exactly where this one starts.
            if (run.empty() && i > 0) run.push_back(keyframes[i - 1]); // the lead-in
            run.push_back(k);
        } else if (!run.empty()) {
            flush(k.time);
        }
    }
    flush(std::nullopt);
    return out;
}

CameraTrack CameraTrack::decode(const JsonReader& reader) {
    const auto style = reader.decodeOr<Style>("style", Style::dynamic);
    // An empty "beats" list still counts as present, so keyframes beside it are ignored.
    if (auto beats = reader.decodeIfPresent<std::vector<ZoomBeat>>("beats"))
        return {std::move(*beats), style};
    if (auto keyframes = reader.decodeIfPresent<std::vector<LegacyKeyframe>>("keyframes"))
        return {migrate(std::move(*keyframes)), style};
    return {{}, style};
}

Json CameraTrack::encode() const {
    Json out = Json::object();
    encodeField(out, "beats", beats);
    encodeField(out, "style", style);
    return out;
}

} // namespace ostraline
