// The exporter's decisions that need no media: which source frame each output frame shows, the frame
// count, the audio plan, click times, progress and error texts.

#include "export/Exporter.hpp"
#include "export/SourceFramePicker.hpp"
#include "model/EnumCases.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <set>

namespace ostraline {
namespace {

// Runs the picker as the exporter's decoding thread does over frames at `sourceTimes`; returns, for
// every output frame, the index (into sourceTimes) of the frame shown, or -1 for none.
std::vector<int> pick(const std::vector<double>& sourceTimes, const TimeMap& trim, double frameRate,
                      std::int64_t frames) {
    const SourceFramePicker picker(trim, frameRate);
    std::vector<int> kept;
    for (int i = 0; i < static_cast<int>(sourceTimes.size()); ++i)
        if (picker.keeps(sourceTimes[static_cast<std::size_t>(i)])) kept.push_back(i);
    std::size_t read = 0;
    auto timeAt = [&](std::size_t k) -> std::optional<double> {
        if (k >= kept.size()) return std::nullopt;
        return sourceTimes[static_cast<std::size_t>(kept[k])];
    };
    std::optional<std::size_t> current;
    std::vector<int> shown;
    for (std::int64_t index = 0; index < frames; ++index) {
        while (picker.shouldAdvance(index, current ? timeAt(*current) : std::nullopt, timeAt(read))) {
            current = read;
            ++read;
        }
        shown.push_back(current ? kept[*current] : -1);
    }
    return shown;
}

std::vector<double> cadence(double frameRate, int count) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i)
        times.push_back(i / frameRate);
    return times;
}

TEST(SourceFramePickerTest, HonoursTheOutputFrameRate) {
    const std::vector<double> sixty = cadence(60, 120);
    // 30 fps from 60: every other frame.
    const std::vector<int> half = pick(sixty, TimeMap::identity(2), 30, 60);
    for (int k = 0; k < 60; ++k)
        EXPECT_EQ(half[static_cast<std::size_t>(k)], 2 * k) << k;
    // 60 fps from 30: each frame twice.
    const std::vector<int> doubled = pick(cadence(30, 60), TimeMap::identity(2), 60, 120);
    for (int k = 0; k < 120; ++k)
        EXPECT_EQ(doubled[static_cast<std::size_t>(k)], k / 2) << k;
    // Source times a hair off the output grid (another time base) still land on their own frame.
    std::vector<double> jittered = sixty;
    for (double& t : jittered)
        t -= 1e-9;
    EXPECT_EQ(pick(jittered, TimeMap::identity(2), 60, 120), pick(sixty, TimeMap::identity(2), 60, 120));
}

TEST(SourceFramePickerTest, NeverShowsARemovedFrame) {
    const std::vector<double> thirty = cadence(30, 60);
    // Removed: [0.5, 1.0). Output 1.5 s at 30 fps.
    const TimeMap trim({{0.5, 1.0}}, 2);
    const std::vector<int> shown = pick(thirty, trim, 30, 45);
    for (int k = 0; k < 15; ++k)
        EXPECT_EQ(shown[static_cast<std::size_t>(k)], k);
    // Output 0.5 s is the cut point: it shows the frame at 1.0 s, the first kept one after it.
    for (int k = 15; k < 45; ++k)
        EXPECT_EQ(shown[static_cast<std::size_t>(k)], k + 15) << k;
}

TEST(SourceFramePickerTest, AfterACutThatEndsBetweenFramesShowsTheNextKeptFrame) {
    const std::vector<double> thirty = cadence(30, 60);
    // The frame at 1.0 s is the last one inside [0.5, 1.01); the next is at 1.0333 s.
    const TimeMap trim({{0.5, 1.01}}, 2);
    const std::vector<int> shown = pick(thirty, trim, 30, 20);
    EXPECT_EQ(shown[14], 14);
    EXPECT_EQ(shown[15], 31);
    for (int value : shown)
        EXPECT_FALSE(trim.isRemoved(thirty[static_cast<std::size_t>(value)])) << value;
}

TEST(SourceFramePickerTest, HoldsTheLastFrameAndStartsWithTheFirst) {
    // Frames only from 0.1 s to 0.5 s; the output asks for 0 to 1 s.
    std::vector<double> times;
    for (int i = 0; i < 5; ++i)
        times.push_back(0.1 + i * 0.1);
    const std::vector<int> shown = pick(times, TimeMap::identity(1), 10, 10);
    EXPECT_EQ(shown, (std::vector<int>{0, 0, 1, 2, 3, 4, 4, 4, 4, 4}));
    EXPECT_EQ(pick({}, TimeMap::identity(1), 10, 2), (std::vector<int>{-1, -1}));
}

TEST(ExporterPlanTest, FrameCount) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double duration, rate;
        std::int64_t expected;
    } cases[] = {{10, 30, 300},   {10, 60, 600},     {1.5, 30, 45},        {0.05, 30, 2},
                 {0.0166, 30, 1}, {1.0 / 60, 30, 1}, {0, 30, 1},           {10, 0, 1},
                 {-1, 30, 1},     {inf, 30, 1},      {std::nan(""), 30, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(Exporter::frameCount(c.duration, c.rate), c.expected) << c.duration << " s × " << c.rate;
}

TEST(ExporterPlanTest, AudioPlan) {
    AudioSettings plain;
    plain.systemGain = 1;
    plain.voiceGain = 1;
    ASSERT_TRUE(plain.isPassthrough());
    const AudioSettings processed = Project::standardAudio();
    const TimeMap none = TimeMap::identity(10);
    const TimeMap cut({{1, 2}}, 10);
    using Plan = Exporter::AudioPlan;
    EXPECT_EQ(Exporter::audioPlan(0, processed, cut), Plan::none);
    EXPECT_EQ(Exporter::audioPlan(1, plain, none), Plan::copyTrack);
    EXPECT_EQ(Exporter::audioPlan(1, plain, cut), Plan::renderMix);
    EXPECT_EQ(Exporter::audioPlan(1, processed, none), Plan::renderMix);
    EXPECT_EQ(Exporter::audioPlan(2, plain, none), Plan::renderMix);
}

TEST(ExporterPlanTest, ClickTimesAreTheDownEvents) {
    using Kind = InputEvent::Kind;
    const std::vector<InputEvent> events = {
        {0.5, Kind::move, {}},   {1.0, Kind::down, {}},     {1.1, Kind::up, {}},  {1.5, Kind::drag, {}},
        {2.0, Kind::scroll, {}}, {2.5, Kind::keyPress, {}}, {3.0, Kind::down, {}}};
    EXPECT_EQ(Exporter::clickTimes(events), (std::vector<double>{1.0, 3.0}));
}

TEST(ExporterPlanTest, ProgressFraction) {
    EXPECT_EQ((Exporter::Progress{0, 0}).fraction(), 0);
    EXPECT_EQ((Exporter::Progress{150, 300}).fraction(), 0.5);
    EXPECT_EQ((Exporter::Progress{600, 300}).fraction(), 1);
}

// The line each kind shows: its name, then what failed.
TEST(ExporterPlanTest, EachErrorKindReadsAsOneLine) {
    using E = Exporter::ExportError;
    const std::pair<E, const char*> lines[] = {
        {E(E::Kind::writerFailed, "cannot add video input"), "writerFailed: cannot add video input"},
        {E(E::Kind::noVideoTrack), "noVideoTrack"},
        {E(E::Kind::gpuUnavailable), "gpuUnavailable"},
        {E(E::Kind::textureCacheFailed), "textureCacheFailed"},
        {E(E::Kind::pixelBufferPoolUnavailable), "pixelBufferPoolUnavailable"},
    };
    std::set<E::Kind> kinds;
    for (const auto& [error, line] : lines) {
        EXPECT_STREQ(error.what(), line);
        kinds.insert(error.kind());
    }
    EXPECT_EQ(kinds.size(), allCases<E::Kind>().size()) << "a kind without its line";
}

} // namespace
} // namespace ostraline
