/*
 * Turns a project to and from JSON, supplies the values a file may leave out, and derives the
 * shortened copy with its cuts made. decode() falls back on the standard functions key by key,
 * then hands the results to the constructor. effectiveTrim() gathers the removals into one
 * TimeMap, and applyingTrim() runs camera, captions, duration and telemetry through that same map
 * so that they stay in step. Both are const and leave the project they are called on as it was.
 */
#include "model/Project.hpp"

namespace ostraline {

// Parameters and members share their names: in a constructor body these names would mean the
// parameters, most of them already moved from.
Project::Project(Uuid id, std::string name, Recording source, Canvas canvas, CameraTrack camera,
                 CursorStyle cursor, std::optional<CaptionTrack> captions, AudioSettings audio,
                 std::optional<TimeMap> trim, std::vector<Span> manualCuts)
    : id(id)
    , name(std::move(name))
    , source(std::move(source))
    , canvas(std::move(canvas))
    , camera(std::move(camera))
    , cursor(std::move(cursor))
    , captions(std::move(captions))
    , audio(std::move(audio))
    , trim(std::move(trim))
    , manualCuts(std::move(manualCuts)) {}

Canvas Project::standardCanvas() {
    // A canvas object without keys, except that a project without a canvas fills its frame.
    Canvas canvas;
    // Set on top of a default Canvas, so a change to the defaults of Canvas changes this value
    // too.
    canvas.contentMode = ContentMode::fill;
    return canvas;
}

CameraTrack Project::standardCamera() {
    // The empty list is the beats: no zooms.
    return {{}, CameraTrack::Style::dynamic};
}

CursorStyle Project::standardCursor() {
    CursorStyle cursor;
    cursor.smoothing = 0.7;
    cursor.scale = 1.0;
    cursor.motionBlur = true;
    cursor.clickRipple = true;
    cursor.hideWhenIdle = 3.0;
    return cursor;
}

AudioSettings Project::standardAudio() {
    AudioSettings audio;
    audio.systemGain = 1.0;
    audio.voiceGain = 1.0;
    audio.enhanceVoice = true;
    audio.noiseReduction = 0.4;
    audio.presence = 0.4;
    audio.compression = 0.4;
    audio.ducking = 0.6;
    audio.clickSounds = false;
    audio.clickGain = 0.35;
    audio.normalize = true;
    // While this is off, effectiveTrim() uses the manual cuts alone, even if trim holds silences.
    audio.silence.isEnabled = false;
    audio.silence.threshold = 0.08;
    audio.silence.minimumSilence = 0.7;
    audio.silence.padding = 0.12;
    audio.music = std::nullopt;
    return audio;
}

TimeMap Project::effectiveTrim() const {
    std::vector<TimeRange> removals;
    for (const auto& cut : manualCuts)
        removals.push_back(cut.range());
    // Stored silences count only while trimming is on; they are kept either way.
    if (audio.silence.isEnabled && trim)
        removals.insert(removals.end(), trim->removals().begin(), trim->removals().end());
    // The TimeMap constructor sorts and merges, so the order of gathering does not matter and time
    // covered twice counts once: in a 10 s recording, a cut 2-4 and a silence 3-5 become one
    // removal 2-5, leaving 7 s.
    return TimeMap(std::move(removals), source.duration);
}

Project::Trimmed Project::applyingTrim(const std::vector<InputEvent>& telemetry) const {
    const auto map = effectiveTrim();
    // This copy still carries its stored trim, unlike the one built below.
    if (map.isIdentity()) return {*this, telemetry};
    auto copy = *this;
    copy.camera = map.apply(camera);
    if (captions) copy.captions = map.apply(*captions);
    copy.source.duration = map.outputDuration();
    // The stored silences are source times and do not fit the shortened duration.
    copy.trim = std::nullopt;
    return {std::move(copy), map.apply(telemetry)};
}

Project Project::decode(const JsonReader& reader) {
    auto id = reader.decode<Uuid>("id");
    auto name = reader.decode<std::string>("name");
    auto source = reader.decode<Recording>("source");
    auto canvas = reader.decodeOr<Canvas>("canvas", standardCanvas());
    auto camera = reader.decodeOr<CameraTrack>("camera", standardCamera());
    auto cursor = reader.decodeOr<CursorStyle>("cursor", standardCursor());
    auto captions = reader.decodeIfPresent<CaptionTrack>("captions");
    auto audio = reader.decodeOr<AudioSettings>("audio", standardAudio());
    auto trim = reader.decodeIfPresent<TimeMap>("trim");
    auto manualCuts = reader.decodeOr<std::vector<Span>>("manualCuts", {});
    return {id,
            std::move(name),
            std::move(source),
            std::move(canvas),
            std::move(camera),
            std::move(cursor),
            std::move(captions),
            std::move(audio),
            std::move(trim),
            std::move(manualCuts)};
}

// The keys must match those in decode(). Standard values are written out like chosen ones, so a
// file read without "audio" has them fixed in it once saved.
Json Project::encode() const {
    Json out = Json::object();
    encodeField(out, "id", id);
    encodeField(out, "name", name);
    encodeField(out, "source", source);
    encodeField(out, "canvas", canvas);
    encodeField(out, "camera", camera);
    encodeField(out, "cursor", cursor);
    encodeField(out, "captions", captions);
    encodeField(out, "audio", audio);
    // The stored silences, not effectiveTrim(): manual cuts stay separate and can still be told
    // apart after loading.
    encodeField(out, "trim", trim);
    encodeField(out, "manualCuts", manualCuts);
    return out;
}

} // namespace ostraline
