#pragma once
// One PocketSphinx decoder loaded with one installed speech model. Decoders share nothing, so each
// thread that recognises speech makes its own. Not thread-safe itself.

#include "captions/RecognitionSegment.hpp"
#include "captions/SpeechModel.hpp"

#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

struct ps_decoder_s;

namespace ostraline {

class SphinxDecoder {
public:
    // Samples per second the decoder takes (16-bit, one channel).
    static constexpr int sampleRate = 16000;
    // The recogniser's time step: frames per second.
    static constexpr int frameRate = 100;

    // Loads the model. Throws std::runtime_error when the decoder cannot be made from it.
    explicit SphinxDecoder(const SpeechModel& model);
    ~SphinxDecoder();
    SphinxDecoder(const SphinxDecoder&) = delete;
    SphinxDecoder& operator=(const SphinxDecoder&) = delete;

    // Recognises one stretch of speech and returns its words in order, with times measured from
    // the first sample plus `offset` seconds. Silence, sentence marks and filler tokens are left
    // out, alternate-pronunciation marks ("read(2)") are stripped. Throws std::runtime_error when
    // the decoder fails.
    std::vector<RecognitionSegment> decode(std::span<const std::int16_t> samples, double offset);

    // "read(2)" → "read"; the filler and sentence tokens ("<s>", "<sil>", "[NOISE]", "++UM++") → "".
    std::string cleanToken(const std::string& token) const;

private:
    ps_decoder_s* decoder_ = nullptr;
    std::unordered_set<std::string> fillers_;
};

} // namespace ostraline
