/*
 * Checks the built-in device frames, the geometry derived from them and their JSON form. The
 * expected tables hold literal values, so a changed proportion, name or order in the model shows
 * up here. Geometry tests bend single fields of a frame to reach the limits, such as a zero
 * aspect. JSON tests start from a valid frame and change one key at a time, so each failure has a
 * single cause. One test switches the locale of the whole process and has to put it back before it
 * leaves.
 */
#include "ValueTestSupport.hpp"
#include "model/DeviceFrame.hpp"
#include "support/Processes.hpp"
#include "support/TempDir.hpp"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <unordered_set>

using namespace ostraline;
using namespace ostraline::testing;
using Kind = DecodingError::Kind;

TEST(DeviceFrame, BuiltInDevicesInMenuOrder) {
    const struct {
        const DeviceFrame& frame;
        const char* id;
        const char* name;
        DeviceFrame::Kind kind;
        double aspect;
        const char* color;
        bool notch;
    } expected[] = {
        {DeviceFrame::macBookPro(), "macbook-pro-16", "MacBook Pro 16\u2033", DeviceFrame::Kind::laptop, 1.6,
         "#2B2B2E", true},
        {DeviceFrame::macBookAir(), "macbook-air-15", "MacBook Air 15\u2033", DeviceFrame::Kind::laptop, 1.6,
         "#B9BCC0", true},
        {DeviceFrame::studioDisplay(), "studio-display", "Studio Display", DeviceFrame::Kind::display,
         1.7777777777777777, "#C6C9CD", false},
        {DeviceFrame::iPhonePro(), "iphone-pro", "iPhone Pro", DeviceFrame::Kind::phone, 0.4612676056338028,
         "#4A4A4E", true},
        {DeviceFrame::iPadPro(), "ipad-pro", "iPad Pro", DeviceFrame::Kind::tablet, 0.75, "#3A3A3D", false},
    };
    const auto& all = DeviceFrame::all();
    // Stops the test on a wrong count, because the loop below indexes the five expected rows by
    // position.
    ASSERT_EQ(all.size(), 5u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        // Ties each named accessor to its place in the list; the literals below then check the
        // values themselves.
        EXPECT_EQ(all[i], expected[i].frame);
        EXPECT_EQ(all[i].id, expected[i].id);
        EXPECT_EQ(all[i].name, expected[i].name);
        EXPECT_EQ(all[i].kind, expected[i].kind);
        // Compared exactly, so the literal needs enough digits to name the same double, as
        // 1.7777777777777777 does for 16/9.
        EXPECT_EQ(all[i].screenAspect, expected[i].aspect);
        EXPECT_EQ(all[i].bodyColor, expected[i].color);
        EXPECT_EQ(all[i].hasNotch, expected[i].notch);
    }
    // The two laptops share every proportion.
    const auto& pro = DeviceFrame::macBookPro();
    const auto& air = DeviceFrame::macBookAir();
    EXPECT_EQ(pro.bezel, (DeviceFrame::Bezel{0.016, 0.02, 0.011}));
    EXPECT_EQ(air.bezel, pro.bezel);
    EXPECT_EQ(air.bodyRadius, pro.bodyRadius);
    EXPECT_EQ(air.screenRadius, pro.screenRadius);
    EXPECT_EQ(DeviceFrame::iPhonePro().bodyRadius, 0.135);
    EXPECT_EQ(DeviceFrame::iPhonePro().screenRadius, 0.112);
    EXPECT_EQ(DeviceFrame::Bezel::uniform(), (DeviceFrame::Bezel{0.012, 0.012, 0.012}));
    // The laptops share their proportions but differ in id, name and colour, so the set still
    // holds five entries.
    EXPECT_EQ(std::unordered_set<DeviceFrame>(all.begin(), all.end()).size(), 5u);
}

TEST(DeviceFrameKind, NamesAndBase) {
    const struct {
        DeviceFrame::Kind kind;
        const char* name;
        bool base;
    } expected[] = {{DeviceFrame::Kind::phone, "phone", false},
                    {DeviceFrame::Kind::tablet, "tablet", false},
                    {DeviceFrame::Kind::laptop, "laptop", true},
                    {DeviceFrame::Kind::display, "display", true}};
    // The order of the cases counts as well, since each is paired with the expected row at the
    // same index.
    const auto cases = allCases<DeviceFrame::Kind>();
    ASSERT_EQ(cases.size(), 4u);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i], expected[i].kind);
        EXPECT_EQ(rawValue(cases[i]), expected[i].name);
        // The name must lead back to the same kind, so the two directions cannot drift apart.
        EXPECT_EQ(fromRawValue<DeviceFrame::Kind>(expected[i].name), cases[i]);
        EXPECT_EQ(hasBase(cases[i]), expected[i].base) << expected[i].name;
    }
    // Names are matched with their case; a capital letter gives no kind.
    EXPECT_FALSE(fromRawValue<DeviceFrame::Kind>("Laptop"));
}

TEST(DeviceFrame, BodyHeightNeverDividesByLessThanTheFloor) {
    // Side bezels of 0.011 leave 978 of the width for the screen, which makes it 978 / 1.6 =
    // 611.25 high; the 16 and 20 above and below bring that to 647.25.
    EXPECT_DOUBLE_EQ(DeviceFrame::macBookPro().bodyHeightForWidth(1000), 647.25);
    // Without bezels the height is just width over aspect. An aspect of 0 is replaced by the floor
    // of 0.0001, so 3 / 0.0001 = 30000.
    DeviceFrame flat{"x", "x", DeviceFrame::Kind::display, 0, {0, 0, 0}, 0, 0, "#000000", false};
    EXPECT_DOUBLE_EQ(flat.bodyHeightForWidth(3), 30000);
    // A negative aspect is raised to the same floor and cannot give a negative height.
    flat.screenAspect = -2;
    EXPECT_DOUBLE_EQ(flat.bodyHeightForWidth(1), 10000);
    flat.screenAspect = 0.0002; // above the floor: used as is
    EXPECT_DOUBLE_EQ(flat.bodyHeightForWidth(1), 5000);
}

TEST(DeviceFrame, MismatchIsARatioAboveOneAndAQuarter) {
    const auto& pro = DeviceFrame::macBookPro();
    // The larger aspect is divided by the smaller, so the limit holds on both sides of 1.6: 1.6 /
    // 1.28 is 1.25 and still fits, while 1.6 / 1.2799 is just above it. An aspect that is zero,
    // negative or not a number gives no mismatch.
    const struct {
        double aspect;
        bool mismatch;
    } cases[] = {{16.0 / 9.0, false}, {1.28, false}, // ratio exactly 1.25
                 {2.0000001, true},   {1.2799, true}, {9.0 / 16.0, true},
                 {0, false},          {-1.6, false},  {std::numeric_limits<double>::quiet_NaN(), false}};
    for (const auto& c : cases)
        EXPECT_EQ(pro.mismatches(c.aspect), c.mismatch) << c.aspect;
    // The same holds when the device itself has no usable aspect.
    DeviceFrame none = pro;
    none.screenAspect = 0;
    EXPECT_FALSE(none.mismatches(1.6));
}

TEST(DeviceFrame, ScreenAspectDescriptionHasTwoDecimals) {
    const struct {
        const DeviceFrame& frame;
        const char* text;
    } cases[] = {{DeviceFrame::macBookPro(), "1.60:1"},
                 {DeviceFrame::macBookAir(), "1.60:1"},
                 {DeviceFrame::studioDisplay(), "1.78:1"},
                 {DeviceFrame::iPhonePro(), "0.46:1"},
                 {DeviceFrame::iPadPro(), "0.75:1"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.frame.screenAspectDescription(), c.text);
    // 1e300 has 301 digits before the point; the point with two decimals adds 3 and ":1" adds 2.
    // The text must come out whole at any such length.
    DeviceFrame big = DeviceFrame::iPadPro();
    big.screenAspect = 1e300;
    EXPECT_EQ(big.screenAspectDescription().size(), 301u + 3 + 2);
}

TEST(DeviceFrame, ScreenAspectDescriptionIgnoresTheCLocale) {
    // A locale with a decimal comma, built into a private directory.
    const test::support::TempDir dir("locale", "/tmp");
    const int built =
        test::support::runProgram({"localedef", "-i", "de_DE", "-f", "ISO-8859-1", (dir / "de_DE").string()},
                                  test::support::ChildOutput::hidden);
    // Copied into a string, because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // Has to be set before setlocale, which looks up the new locale in this directory.
    setenv("LOCPATH", dir.path().c_str(), 1);
    // A failed build leaves the locale untouched, and the test is skipped further down.
    const bool switched = built == 0 && std::setlocale(LC_NUMERIC, "de_DE") != nullptr;
    std::string text;
    char printed[16] = {};
    if (switched) {
        text = DeviceFrame::macBookPro().screenAspectDescription();
        // The control: snprintf follows the locale, so a comma here proves that the point in the
        // other text was not luck.
        std::snprintf(printed, sizeof printed, "%.2f", 1.6);
    }
    // Restored before the skip and the checks, since the skip returns at once and the locale would
    // otherwise stay changed for later tests.
    std::setlocale(LC_NUMERIC, previous.c_str());
    unsetenv("LOCPATH");
    if (!switched) GTEST_SKIP() << "no German locale definition to build";
    EXPECT_STREQ(printed, "1,60"); // the locale did take effect
    EXPECT_EQ(text, "1.60:1");
}

TEST(DeviceFrame, WritesEveryKeyAndReadsBackFieldForField) {
    DeviceFrame custom = DeviceFrame::macBookPro();
    custom.name = "My laptop";
    // Three different values, so a side read from another side's key would show.
    custom.bezel = {0.5, 0.25, 0.125};
    custom.bodyColor = "#FFFFFF";
    custom.hasNotch = false;
    for (const auto& frame : {DeviceFrame::macBookPro(), DeviceFrame::iPhonePro(), custom}) {
        SCOPED_TRACE(frame.name);
        const auto json = encodeJson(frame);
        // One key for each of the nine fields; a new field changes this count and needs its key in
        // the read failures below.
        EXPECT_EQ(json.size(), 9u);
        // The kind is stored by name and not as a number.
        EXPECT_EQ(json["kind"], std::string(rawValue(frame.kind)));
        EXPECT_EQ(json["bezel"].size(), 3u);
        const auto back = roundTrip(frame);
        EXPECT_EQ(back, frame);
        EXPECT_EQ(std::hash<DeviceFrame>{}(back), std::hash<DeviceFrame>{}(frame));
    }
    // A stored device keeps its own values even under a built-in id.
    EXPECT_NE(roundTrip(custom), DeviceFrame::macBookPro());
    EXPECT_EQ(roundTrip(custom).id, "macbook-pro-16");
}

TEST(DeviceFrame, ReadFailures) {
    // Gives the text of a valid frame that lacks just this key.
    auto without = [](const char* key) {
        auto json = encodeJson(DeviceFrame::studioDisplay());
        json.erase(key);
        return json.dump();
    };
    // Gives the text of a valid frame with this one value replaced.
    auto with = [](const char* key, Json value) {
        auto json = encodeJson(DeviceFrame::studioDisplay());
        json[key] = std::move(value);
        return json.dump();
    };
    std::vector<FailureCase> cases;
    for (const char* key : {"id", "name", "kind", "screenAspect", "bezel", "bodyRadius", "screenRadius",
                            "bodyColor", "hasNotch"})
        cases.push_back({key, without(key), Kind::keyNotFound, key});
    // The nested braces become a JSON object, as each pair starts with a string. The path names
    // the inner key, not just the bezel.
    cases.push_back(
        {"bezel without side", with("bezel", {{"top", 0}, {"bottom", 0}}), Kind::keyNotFound, "bezel.side"});
    // The value is a string as required but names no kind, hence corrupted data and not a type
    // mismatch.
    cases.push_back({"kind in other case", with("kind", "Laptop"), Kind::dataCorrupted, "kind"});
    cases.push_back({"unknown kind", with("kind", "watch"), Kind::dataCorrupted, "kind"});
    cases.push_back({"notch as text", with("hasNotch", "true"), Kind::typeMismatch, "hasNotch"});
    // A null under a required key is told apart from a missing key.
    cases.push_back({"aspect null", with("screenAspect", nullptr), Kind::valueNotFound, "screenAspect"});
    expectFailures<DeviceFrame>(cases);
}
