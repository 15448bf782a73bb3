#include "captions/SpeechChunker.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>

namespace ostraline {
namespace {

constexpr int rate = 16000;

// Bursts of a loud tone, each `burst` seconds, separated by `pause` seconds of near-silence.
std::vector<std::int16_t> bursts(int count, double burst, double pause) {
    std::vector<std::int16_t> samples;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> hiss(-20, 20);
    for (int b = 0; b < count; ++b) {
        for (int i = 0; i < static_cast<int>(burst * rate); ++i) {
            samples.push_back(
                static_cast<std::int16_t>(12000 * std::sin(2 * std::numbers::pi * 300 * i / rate)));
        }
        for (int i = 0; i < static_cast<int>(pause * rate); ++i) {
            samples.push_back(static_cast<std::int16_t>(hiss(random)));
        }
    }
    return samples;
}

void expectCovering(const std::vector<SpeechChunker::Span>& spans, std::size_t count) {
    ASSERT_FALSE(spans.empty());
    EXPECT_EQ(spans.front().begin, 0u);
    EXPECT_EQ(spans.back().end, count);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        EXPECT_LT(spans[i].begin, spans[i].end);
        if (i > 0) {
            EXPECT_EQ(spans[i].begin, spans[i - 1].end);
        }
    }
}

TEST(SpeechChunker, CutsInsidePausesNearTheTargetLength) {
    // 2.6 s bursts and 0.4 s pauses: every pause is a place to cut.
    const auto samples = bursts(20, 2.6, 0.4);
    const auto spans = SpeechChunker::split(samples, rate, 6.0);
    expectCovering(spans, samples.size());
    ASSERT_GE(spans.size(), 7u);
    for (std::size_t i = 0; i + 1 < spans.size(); ++i) {
        const double seconds = static_cast<double>(spans[i].end - spans[i].begin) / rate;
        EXPECT_GE(seconds, 3.0);
        EXPECT_LE(seconds, 9.0);
        // The cut lies in a pause: its offset within a 3 s period falls after the burst.
        const double phase = std::fmod(static_cast<double>(spans[i].end) / rate, 3.0);
        EXPECT_GT(phase, 2.6) << "cut at " << static_cast<double>(spans[i].end) / rate;
    }
}

TEST(SpeechChunker, ShortOrEmptyAudioAndAudioWithoutPauses) {
    EXPECT_TRUE(SpeechChunker::split({}, rate, 6.0).empty());
    const auto shortAudio = bursts(1, 2.0, 0.1);
    EXPECT_EQ(SpeechChunker::split(shortAudio, rate, 6.0),
              (std::vector<SpeechChunker::Span>{{0, shortAudio.size()}}));
    // One unbroken tone still gets cut into pieces of bounded length.
    const auto tone = bursts(1, 40.0, 0.0);
    const auto spans = SpeechChunker::split(tone, rate, 5.0);
    expectCovering(spans, tone.size());
    for (const auto& s : spans) {
        EXPECT_LE(static_cast<double>(s.end - s.begin) / rate, 7.5 + 0.01);
    }
}

} // namespace
} // namespace ostraline
