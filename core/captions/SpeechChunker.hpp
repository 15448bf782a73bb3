#pragma once
// Splits long speech into stretches that can be recognised separately, cutting in the middle of
// pauses so that no word is split. Pure; any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ostraline {

class SpeechChunker {
public:
    // A half-open run of sample indices [begin, end).
    struct Span {
        std::size_t begin = 0;
        std::size_t end = 0;
        friend bool operator==(const Span&, const Span&) = default;
    };

    // Consecutive stretches covering all samples, each about `targetSeconds` long (between half and
    // one and a half times that, the last one up to one and a half times), cut at the middle of
    // the longest pause in reach, or at the quietest 10 ms where there is no pause. No stretch for
    // no samples.
    static std::vector<Span> split(std::span<const std::int16_t> samples, int sampleRate,
                                   double targetSeconds);
};

} // namespace ostraline
