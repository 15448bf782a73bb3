/*
 * Checks how a cursor style passes through JSON and when two cursor frames count as equal. Styles
 * are encoded, counted key by key and read back through the shared test helpers, and malformed
 * texts are matched against the error kind and path they must give. Frames skip JSON and go
 * through equality, hashing and a set.
 */
#include "ValueTestSupport.hpp"
#include "model/CursorStyle.hpp"

#include <gtest/gtest.h>
#include <unordered_set>

using namespace ostraline;
using namespace ostraline::testing;
using Kind = DecodingError::Kind;

namespace {

// Field by field, so a failure shows which value was lost; a field added to the style needs its
// own line here.
void expectSame(const CursorStyle& a, const CursorStyle& b) {
    EXPECT_EQ(a.smoothing, b.smoothing);
    EXPECT_EQ(a.scale, b.scale);
    EXPECT_EQ(a.motionBlur, b.motionBlur);
    EXPECT_EQ(a.clickRipple, b.clickRipple);
    EXPECT_EQ(a.hideWhenIdle, b.hideWhenIdle);
}

} // namespace

TEST(CursorStyle, RoundTripsValuesUnchangedAndLeavesOutAnAbsentIdleTime) {
    const struct {
        const char* name;
        CursorStyle style;
        bool hasIdleKey;
    } cases[] = {
        {"standard", {0.7, 1.0, true, true, 3.0}, true},
        {"never fades", {0.7, 1.0, false, true, std::nullopt}, false},
        {"fades at once", {0, 2.5, true, false, 0.0}, true},
        {"out of range kept", {1.5, -3, false, false, -1.0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto json = encodeJson(c.style);
        EXPECT_EQ(json.contains("hideWhenIdle"), c.hasIdleKey);
        EXPECT_EQ(json.size(), c.hasIdleKey ? 5u : 4u);
        // An absent idle time has no value to dereference, so the number is compared just where
        // the key is expected.
        if (c.hasIdleKey) {
            EXPECT_EQ(json["hideWhenIdle"].get<double>(), *c.style.hideWhenIdle);
        }
        expectSame(roundTrip(c.style), c.style);
    }
}

TEST(CursorStyle, IdleTimeIsOptionalAndTheRestRequired) {
    // A null idle time reads like a missing one, the unknown key x is ignored, and the integer 1
    // serves as a scale.
    const auto nullIdle = readJson<CursorStyle>(
        R"({"smoothing": 0.5, "scale": 1, "motionBlur": false, "clickRipple": true, "hideWhenIdle": null, "x": 1})");
    EXPECT_FALSE(nullIdle.hideWhenIdle);
    EXPECT_EQ(nullIdle.smoothing, 0.5);
    EXPECT_TRUE(nullIdle.clickRipple);

    // Values are not converted: "1" is no number, 1 no bool and true no idle time.
    expectFailures<CursorStyle>({
        {"no motionBlur", R"({"smoothing": 0.5, "scale": 1, "clickRipple": true})", Kind::keyNotFound,
         "motionBlur"},
        {"no smoothing", R"({"scale": 1, "motionBlur": true, "clickRipple": true})", Kind::keyNotFound,
         "smoothing"},
        {"scale as text", R"({"smoothing": 0.5, "scale": "1", "motionBlur": true, "clickRipple": true})",
         Kind::typeMismatch, "scale"},
        {"ripple as number", R"({"smoothing": 0.5, "scale": 1, "motionBlur": true, "clickRipple": 1})",
         Kind::typeMismatch, "clickRipple"},
        {"idle as bool",
         R"({"smoothing": 0.5, "scale": 1, "motionBlur": true, "clickRipple": true, "hideWhenIdle": true})",
         Kind::typeMismatch, "hideWhenIdle"},
    });
}

TEST(CursorFrame, EqualityAndHashOverAllSevenNumbers) {
    // The frames differ in the sign of three zeros. Since 0.0 == -0.0, their hashes must agree
    // too.
    const CursorFrame a{{0.0, 0.5}, 1, 1, -1, {0.0, -0.0}};
    const CursorFrame b{{-0.0, 0.5}, 1, 1, -1, {-0.0, 0.0}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<CursorFrame>{}(a), std::hash<CursorFrame>{}(b));

    // Each number takes part.
    std::vector<CursorFrame> changed(7, a);
    changed[0].position.x = 0.1;
    changed[1].position.y = 0.6;
    changed[2].opacity = 0.5;
    changed[3].scale = 2;
    changed[4].rippleProgress = 0.3;
    changed[5].ripplePosition.x = 0.2;
    changed[6].ripplePosition.y = 0.2;
    std::unordered_set<CursorFrame> set{a, b};
    for (const auto& c : changed) {
        EXPECT_NE(c, a);
        set.insert(c);
    }
    // a and b collapse into one entry, and the seven variants add one each: 1 + 7 = 8.
    EXPECT_EQ(set.size(), 8u);
}
