#pragma once
// The two audio sources of a recording, in the order of the movie's audio tracks: system audio
// first, then the microphone. PerAudioSource holds one value for each, looked up by the source.

#include <array>
#include <cstddef>

namespace ostraline {

enum class AudioSource { systemAudio, microphone };

inline constexpr std::array<AudioSource, 2> audioSources = {AudioSource::systemAudio,
                                                            AudioSource::microphone};

template <typename T> class PerAudioSource {
public:
    constexpr T& operator[](AudioSource source) { return values_[static_cast<std::size_t>(source)]; }
    constexpr const T& operator[](AudioSource source) const {
        return values_[static_cast<std::size_t>(source)];
    }

    friend constexpr bool operator==(const PerAudioSource&, const PerAudioSource&) = default;

private:
    std::array<T, 2> values_{};
};

} // namespace ostraline
