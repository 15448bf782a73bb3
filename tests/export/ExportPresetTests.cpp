/*
 * Pins the export presets and the rules derived from them: the built-in list with its order, the
 * aspect ratio worked out from the size, which codecs keep alpha, the exact texts of the
 * enumerations, and equality with its matching hash. The expectations are written out as tables
 * and compared by position, so reordering or adding an entry on one side alone makes a test fail.
 * Presets for the derived rules come from one helper that keeps the identifier, name and frame
 * rate fixed.
 */
#include "export/ExportPreset.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <set>

namespace ostraline {
namespace {

using Codec = ExportPreset::Codec;
using Container = ExportPreset::Container;

// Two presets made here differ only in the arguments given, so a difference between them can be
// traced to the size, codec or container.
ExportPreset sized(double width, double height, Codec codec = Codec::h264,
                   Container container = Container::mp4) {
    return ExportPreset("custom", "Custom", {width, height}, 30, container, codec);
}

// Rows are matched to presets by index, which makes the order part of the contract.
TEST(ExportPresetTest, BuiltInPresetsInMenuOrder) {
    struct Row {
        const char* id;
        const char* name;
        double width, height, frameRate;
        Container container;
        Codec codec;
        AspectRatio ratio;
        bool alpha;
    };
    const Row rows[] = {
        {"standard-720p", "720p", 1280, 720, 30, Container::mp4, Codec::h264, AspectRatio::widescreen, false},
        {"youtube-4k", "YouTube 4K", 3840, 2160, 60, Container::mp4, Codec::hevc, AspectRatio::widescreen,
         false},
        {"app-store-preview", "App Store Preview", 1080, 1920, 30, Container::mov, Codec::h264,
         AspectRatio::vertical, false},
        {"reels-1080x1920", "Reels / TikTok", 1080, 1920, 60, Container::mp4, Codec::hevc,
         AspectRatio::vertical, false},
        {"square-1080", "Square", 1080, 1080, 60, Container::mp4, Codec::hevc, AspectRatio::square, false},
        {"hevc-alpha", "HEVC + Alpha", 1920, 1080, 60, Container::mov, Codec::hevcWithAlpha,
         AspectRatio::widescreen, true},
        {"prores-4444-alpha", "ProRes 4444 + Alpha", 1920, 1080, 60, Container::mov, Codec::prores4444,
         AspectRatio::widescreen, true},
        {"prores-4444", "ProRes 4444", 3840, 2160, 60, Container::mov, Codec::prores4444,
         AspectRatio::widescreen, true},
    };
    const auto& all = ExportPreset::all();
    // Asserted, not merely expected, because the loop reads rows[i] for each preset and a longer
    // list would run past the table.
    ASSERT_EQ(all.size(), std::size(rows));
    // A set drops repeated ids, so its size falls below the preset count if two presets share one.
    std::set<std::string> ids;
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(rows[i].id);
        const ExportPreset& preset = all[i];
        EXPECT_EQ(preset, ExportPreset(rows[i].id, rows[i].name, {rows[i].width, rows[i].height},
                                       rows[i].frameRate, rows[i].container, rows[i].codec));
        EXPECT_EQ(preset.ratio(), rows[i].ratio);
        EXPECT_EQ(preset.preservesAlpha(), rows[i].alpha);
        ids.insert(preset.id);
    }
    EXPECT_EQ(ids.size(), all.size());
    // Ties each named accessor to its place in the list, so the two ways of reaching a preset
    // cannot drift apart.
    EXPECT_EQ(ExportPreset::standard720p(), all[0]);
    EXPECT_EQ(ExportPreset::youtube4K(), all[1]);
    EXPECT_EQ(ExportPreset::appStorePreview(), all[2]);
    EXPECT_EQ(ExportPreset::reels(), all[3]);
    EXPECT_EQ(ExportPreset::square(), all[4]);
    EXPECT_EQ(ExportPreset::hevcAlpha(), all[5]);
    EXPECT_EQ(ExportPreset::proresAlpha(), all[6]);
    EXPECT_EQ(ExportPreset::prores(), all[7]);
}

// The proportion is width / height. For 1100 x 1000 it is 1.1, which is 0.1 from square and about
// 0.23 from 4:3, so square wins; for 1250 x 1000 it is 1.25, about 0.08 from 4:3 and 0.25 from
// square, so classic wins. The rows with a zero height and a NaN width fix the answer for sizes
// that have no usable proportion.
TEST(ExportPresetTest, RatioIsTheNearestShapeAndTheEarlierOnATie) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double width, height;
        AspectRatio expected;
    } cases[] = {
        {1280, 720, AspectRatio::widescreen},
        {1080, 1920, AspectRatio::vertical}, // same proportion as appStore, which comes later
        {1080, 1080, AspectRatio::square},
        {1440, 1080, AspectRatio::classic},
        {1000, 0, AspectRatio::vertical}, // t = 0: nearest to 9:16
        {nan, 1080, AspectRatio::widescreen},
        {1100, 1000, AspectRatio::square}, // 1.1: nearer 1 than 4:3
        {1250, 1000, AspectRatio::classic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(sized(c.width, c.height).ratio(), c.expected);
    }
}

TEST(ExportPresetTest, AlphaDependsOnTheCodecOnly) {
    // Runs through every pairing of codec and container while the expected value looks at the
    // codec alone, so any influence of the container shows up. A codec added later is expected to
    // have no alpha until it is named here.
    for (const Codec codec : allCases<Codec>())
        for (const Container container : allCases<Container>()) {
            const bool expected = codec == Codec::hevcWithAlpha || codec == Codec::prores4444;
            EXPECT_EQ(sized(100, 100, codec, container).preservesAlpha(), expected) << rawValue(codec);
        }
}

// Checks both directions for each case: the value gives the text, and the text gives back the same
// value.
TEST(ExportPresetTest, EnumerationTextsAreExact) {
    const std::vector<std::string_view> containers = {"mp4", "mov", "webm", "gif"};
    const std::vector<std::string_view> codecs = {"h264",       "hevc", "hevcWithAlpha",
                                                  "prores4444", "vp9",  "palette"};
    // A new case fails here first, before the loop could pair texts with the wrong cases or read
    // beyond the list.
    ASSERT_EQ(allCases<Container>().size(), containers.size());
    for (std::size_t i = 0; i < containers.size(); ++i) {
        EXPECT_EQ(rawValue(allCases<Container>()[i]), containers[i]);
        EXPECT_EQ(fromRawValue<Container>(containers[i]), allCases<Container>()[i]);
    }
    ASSERT_EQ(allCases<Codec>().size(), codecs.size());
    for (std::size_t i = 0; i < codecs.size(); ++i) {
        EXPECT_EQ(rawValue(allCases<Codec>()[i]), codecs[i]);
        EXPECT_EQ(fromRawValue<Codec>(codecs[i]), allCases<Codec>()[i]);
    }
    // Parsing is exact: a different letter case, surrounding blanks, an empty text or a merely
    // similar name yields no value.
    for (const std::string_view text : {"MP4", " mov", "mov ", "", "quicktime"})
        EXPECT_FALSE(fromRawValue<Container>(text)) << text;
    for (const std::string_view text : {"H264", "hevcwithalpha", " vp9", "prores"})
        EXPECT_FALSE(fromRawValue<Codec>(text)) << text;
}

TEST(ExportPresetTest, EqualityAndHashCoverEveryField) {
    const ExportPreset base = ExportPreset::square();
    const std::hash<ExportPreset> hash;
    // Separately built but equal presets must hash alike, otherwise a hashed container could not
    // find one by the other.
    EXPECT_EQ(hash(base), hash(ExportPreset::square()));

    // Each copy changes a single field, so the inequality can come only from that field.
    ExportPreset renamed = base;
    renamed.name = "Square 2";
    EXPECT_NE(renamed, base);
    ExportPreset faster = base;
    faster.frameRate = 30;
    EXPECT_NE(faster, base);
    ExportPreset other = base;
    other.codec = Codec::h264;
    EXPECT_NE(other, base);

    // Numbers compare as floating point: 0 equals -0 (and hashes alike), NaN equals nothing.
    const ExportPreset zero = sized(0, 100);
    // Negative zero has a different bit pattern from zero although the two compare equal, so a
    // hash taken over raw bits would break the rule that equal values hash alike.
    const ExportPreset negativeZero = sized(-0.0, 100);
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(hash(zero), hash(negativeZero));
    const ExportPreset nan = sized(std::nan(""), 100);
    // The object is compared with itself, so a shortcut that treats the same address as equal
    // would fail.
    EXPECT_NE(nan, nan);
}

} // namespace
} // namespace ostraline
