#pragma once
// Private to the audio component: the silence detector's reading of a movie through the media
// layer, kept apart from the model's headers, whose names overlap the media layer's.

#include <filesystem>
#include <vector>

namespace ostraline {

struct VoiceForAnalysis {
    std::vector<float> samples; // the voice track at 48 kHz; empty without an audio track
    double duration = 0;        // the movie's duration in seconds

    // Opens the movie and decodes its voice track. Throws the media layer's and the decoder's
    // errors unchanged.
    static VoiceForAnalysis load(const std::filesystem::path& source);
};

} // namespace ostraline
