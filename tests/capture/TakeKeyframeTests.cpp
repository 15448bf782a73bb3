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
// else is one, whatever the screen does and whether or not a grab was missed. Checked at 60, 30
// and 24 fps on 3.5 s of frames that cut to a new screen of noise every 0.3 s (where an encoder
// left to its defaults adds keyframes and restarts its count), with the five grabs before 1 s and
// the grab at 2 s missed: the keyframes read back from the movie are exactly the frames at 0, 1
// and 3 s and the first frame after 2 s, and no frame after a keyframe in decoding order is shown
// before it (closed GOPs: decoding can start at any keyframe).
TEST(TakeKeyframes, EveryWholeSecondStartsWithAKeyframe) {
    std::vector<std::vector<std::uint8_t>> shots(12, std::vector<std::uint8_t>(width * height * 4));
    std::mt19937 random(3);
    for (auto& shot : shots)
        for (auto& value : shot)
            value = static_cast<std::uint8_t>(random());

    for (const int rate : {60, 30, 24}) {
        SCOPED_TRACE(rate);
        test::TempDir directory;
        const std::filesystem::path path = directory.path() / "take.mov";
        RecordingSink::Settings settings;
        settings.path = path;
        settings.width = width;
        settings.height = height;
        settings.framesPerSecond = rate;
        const int slots = rate * 7 / 2;
        auto missed = [rate](int slot) { return (slot >= rate - 5 && slot < rate) || slot == 2 * rate; };
        // The sink reads the pixels until it clears a frame's flag; frames of one shot share them.
        const auto busy = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(slots));
        int submitted = 0;
        {
            RecordingSink sink(settings);
            for (int i = 0; i < slots; ++i) {
                if (missed(i)) continue;
                busy[i] = true;
                const auto& shot = shots[static_cast<std::size_t>(i * 10 / (3 * rate))];
                sink.submitFrame(shot.data(), width * 4, base + i * second / rate, &busy[i]);
                ++submitted;
            }
            sink.endVideo();
            EXPECT_EQ(sink.finish().framesWritten, submitted);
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
        EXPECT_EQ(read, submitted);
        const std::vector<MediaTime> expected = {
            {0, {1, 1}}, {1, {1, 1}}, {2 * rate + 1, {1, rate}}, {3, {1, 1}}};
        EXPECT_EQ(keyframes, expected);
    }
}

} // namespace
} // namespace ostraline
