#include "TestProcesses.hpp"
#include "capture/RecordingSink.hpp"
#include "media/MediaAsset.hpp"
#include "media/PacketReader.hpp"

#include <atomic>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

namespace ostraline {

// Readable times in test failures.
static void PrintTo(const MediaTime& t, std::ostream* out) {
    *out << t.value << " × " << t.timeBase.num << "/" << t.timeBase.den << " (" << t.seconds() << " s)";
}

namespace {

constexpr int width = 320;
constexpr int height = 180;
constexpr std::int64_t second = 1'000'000'000;
constexpr std::int64_t base = 1000 * second; // an arbitrary CLOCK_MONOTONIC time as movie zero

// A take is scrubbed in the editor: every whole second of it starts with a keyframe and nothing
// else is one, whatever the screen does. Checked, at each frame rate the recorder offers, on 3.5 s
// of frames that cut to a new screen of noise every 0.3 s (where an encoder left to its defaults
// adds keyframes and restarts its count): the keyframes read back from the movie are exactly the
// frames at 0, 1, 2 and 3 s, and no frame after a keyframe in decoding order is shown before it
// (closed GOPs: decoding can start at any keyframe).
TEST(TakeKeyframes, OneKeyframeEverySecondExactly) {
    std::vector<std::vector<std::uint8_t>> shots(12, std::vector<std::uint8_t>(width * height * 4));
    std::mt19937 random(3);
    for (auto& shot : shots)
        for (auto& value : shot)
            value = static_cast<std::uint8_t>(random());

    for (const int rate : {60, 30, 24}) {
        SCOPED_TRACE(rate);
        test::TemporaryDirectory directory;
        const std::filesystem::path path = directory.path() / "take.mov";
        RecordingSink::Settings settings;
        settings.path = path;
        settings.width = width;
        settings.height = height;
        settings.framesPerSecond = rate;
        const int frames = rate * 7 / 2;
        // The sink reads the pixels until it clears a frame's flag; frames of one shot share them.
        const auto busy = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(frames));
        {
            RecordingSink sink(settings);
            for (int i = 0; i < frames; ++i) {
                busy[i] = true;
                const auto& shot = shots[static_cast<std::size_t>(i * 10 / (3 * rate))];
                sink.submitFrame(shot.data(), width * 4, base + i * second / rate, &busy[i]);
            }
            sink.endVideo();
            EXPECT_EQ(sink.finish().framesWritten, frames);
        }

        PacketReader packets(path, {MediaAsset::open(path).videoTracks().at(0).index});
        std::vector<MediaTime> keyframes;
        int read = 0;
        while (auto packet = packets.next()) {
            ++read;
            if (packet->isKeyframe()) keyframes.push_back(packet->presentationTime());
            if (!keyframes.empty()) {
                EXPECT_GE(packet->presentationTime(), keyframes.back()) << "packet " << read;
            }
        }
        EXPECT_EQ(read, frames);
        const std::vector<MediaTime> wholeSeconds = {{0, {1, 1}}, {1, {1, 1}}, {2, {1, 1}}, {3, {1, 1}}};
        EXPECT_EQ(keyframes, wholeSeconds);
    }
}

} // namespace
} // namespace ostraline
