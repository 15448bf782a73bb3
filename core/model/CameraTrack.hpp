#pragma once
// The camera of a project: its zoom beats (generated and hand-edited, in stored order, unsorted
// and possibly overlapping) and the auto-zoom style that generation uses.

#include "model/EnumText.hpp"
#include "model/Geometry.hpp"
#include "model/Json.hpp"
#include "model/Uuid.hpp"
#include "model/ZoomBeat.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace ostraline {

struct CameraTrack {
    enum class Style { off, subtle, dynamic, cinematic };

    // A camera keyframe of older files; read only, to be migrated into beats.
    struct LegacyKeyframe {
        double time = 0;
        Point center;
        double scale = 1;
        std::optional<bool> isGenerated;

        static LegacyKeyframe decode(const JsonReader& reader);
    };

    std::vector<ZoomBeat> beats;
    Style style;

    CameraTrack(std::vector<ZoomBeat> beats, Style style);

    // The beats sorted by start, stably; the stored list is unchanged.
    std::vector<ZoomBeat> ordered() const;
    // Replaces the first beat with the same id by this one, marked as hand-edited; nothing
    // happens when no beat has that id.
    void update(const ZoomBeat& beat);
    // Removes every beat with this id.
    void remove(const Uuid& id);

    // Turns older keyframes into beats: each stretch where the scale rises above 1.001 and falls
    // back becomes one beat (with the keyframe before it as lead-in).
    static std::vector<ZoomBeat> migrate(std::vector<LegacyKeyframe> keyframes);

    // "style" missing or null reads as dynamic; "beats" when present, else migrated
    // "keyframes", else no beats. Writes "beats" and "style" only.
    static CameraTrack decode(const JsonReader& reader);
    Json encode() const;
};

template <> struct EnumCases<CameraTrack::Style> {
    static constexpr std::string_view typeName = "Style";
    static constexpr bool textual = true;
    static constexpr std::array<std::pair<CameraTrack::Style, std::string_view>, 4> cases = {{
        {CameraTrack::Style::off, "off"},
        {CameraTrack::Style::subtle, "subtle"},
        {CameraTrack::Style::dynamic, "dynamic"},
        {CameraTrack::Style::cinematic, "cinematic"},
    }};
};

// "Full UI", "Subtle", "Dynamic", "Cinematic".
std::string_view displayName(CameraTrack::Style style);
// The explanation the auto-zoom picker shows for the chosen style.
std::string_view summary(CameraTrack::Style style);
// The largest zoom the zoom director gives a generated beat: 1.0, 1.4, 1.9, 2.6.
double maximumScale(CameraTrack::Style style);

} // namespace ostraline
