#pragma once
// Private to the audio component: what the playback composition needs to know of a file, read
// through the media layer and kept apart from the model's headers, whose names overlap the media
// layer's.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace ostraline {

struct CompositionProbe {
    struct Span {
        std::int64_t start = 0;
        std::int64_t duration = 0;
        std::int32_t timescale = 1; // units per second
    };
    struct Track {
        int index = 0; // stream index
        bool isVideo = false;
        bool isAudio = false;
        Span timeRange; // where the track lies in the file
    };

    std::vector<Track> tracks; // file order
    Span duration;             // the whole file, from 0

    // None when the file cannot be opened or read.
    static std::optional<CompositionProbe> probe(const std::filesystem::path& path);
};

} // namespace ostraline
