/*
 * Checks the canvas value and its parts: aspect ratios, content modes, backgrounds and the
 * defaults used for missing keys. Aspect ratios and backgrounds are stored as an object whose
 * single known key names the case, whereas content modes are plain texts. Most tests encode a
 * value, compare the JSON, read it back and compare again, and the last one lists malformed input
 * with the error kind and path it must give. Canvas keys may be absent or null, but the values
 * inside a nested object are required.
 */
#include "ValueTestSupport.hpp"
#include "model/Canvas.hpp"

#include <gtest/gtest.h>
#include <unordered_set>

using namespace ostraline;
using namespace ostraline::testing;
using Kind = DecodingError::Kind;

namespace {

// Backgrounds and aspect ratios report this same text, whether no case key was found or more than
// one.
const char* const invalidKeys = "Invalid number of keys found, expected one.";

// Shared by a canvas read from empty JSON, one read from nulls and one built without arguments, so
// these sources of defaults cannot drift apart unnoticed.
void expectDefaults(const Canvas& c, ContentMode mode) {
    EXPECT_EQ(c.ratio, AspectRatio::widescreen);
    // Checked with ASSERT because std::get on the next line throws if the background holds another
    // case.
    ASSERT_TRUE(std::holds_alternative<Background::Solid>(c.background.value));
    EXPECT_EQ(std::get<Background::Solid>(c.background.value).hex, "#101014");
    EXPECT_EQ(c.inset, 0.06);
    EXPECT_EQ(c.cornerRadius, 12);
    EXPECT_EQ(c.shadow.radius, 48);
    EXPECT_EQ(c.shadow.opacity, 0.45);
    EXPECT_EQ(c.shadow.offset, (Point{0, 24}));
    EXPECT_FALSE(c.deviceFrame);
    EXPECT_EQ(c.tilt.x, 0);
    EXPECT_EQ(c.tilt.y, 0);
    EXPECT_EQ(c.contentMode, mode);
    EXPECT_EQ(c.contentAnchor, (Point{0.5, 0.5}));
}

} // namespace

TEST(AspectRatio, LabelsAndSizesInCaseOrder) {
    // Rows are matched to allCases by position, so they must stay in the order of the enumeration.
    const struct {
        AspectRatio ratio;
        const char* name;
        const char* label;
        Size size;
    } expected[] = {
        {AspectRatio::widescreen, "widescreen", "Widescreen 16:9", {1920, 1080}},
        {AspectRatio::vertical, "vertical", "Reels / TikTok 9:16", {1080, 1920}},
        {AspectRatio::square, "square", "Square 1:1", {1080, 1080}},
        {AspectRatio::classic, "classic", "Classic 4:3", {1440, 1080}},
        {AspectRatio::appStore, "appStore", "App Store 9:16", {1080, 1920}},
    };
    const auto cases = allCases<AspectRatio>();
    ASSERT_EQ(cases.size(), std::size(expected));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(cases[i], expected[i].ratio);
        EXPECT_EQ(displayName(cases[i]), expected[i].label);
        EXPECT_EQ(size(cases[i]), expected[i].size);
        // A ratio is written as an object with an empty object inside, for example {"square": {}},
        // not as plain text.
        EXPECT_EQ(encodeJson(cases[i]), (Json{{expected[i].name, Json::object()}}));
        EXPECT_EQ(roundTrip(cases[i]), cases[i]);
    }
    // Same size, still two cases.
    EXPECT_NE(AspectRatio::vertical, AspectRatio::appStore);
    // Vertical and appStore are both 1080 by 1920, so five entries prove that the set tells cases
    // apart by identity and not by size.
    EXPECT_EQ(std::unordered_set<AspectRatio>(cases.begin(), cases.end()).size(), 5u);
}

TEST(ContentMode, TextsAndNames) {
    // Fill is listed first although fit is the default for a canvas, so the list order must not be
    // taken as a sign of the default.
    EXPECT_EQ((allCases<ContentMode>()), (std::array{ContentMode::fill, ContentMode::fit}));
    EXPECT_EQ(displayName(ContentMode::fill), "Fill the frame");
    EXPECT_EQ(summary(ContentMode::fill), "Crops the sides to fill the shape. Zooms pan the crop.");
    EXPECT_EQ(displayName(ContentMode::fit), "Show everything");
    EXPECT_EQ(summary(ContentMode::fit), "Keeps the whole screen visible, with space around it.");
    EXPECT_EQ(rawValue(ContentMode::fit), "fit");
    EXPECT_EQ(fromRawValue<ContentMode>("fill"), ContentMode::fill);
    EXPECT_FALSE(fromRawValue<ContentMode>("Fill"));
}

TEST(Background, EachCaseHasItsOneKeyFormAndReadsBack) {
    // Each row gives the exact stored form: the outer key names the case and the inner object
    // holds its fields. The image case keeps its URL under the key "_0", which has to stay as it
    // is for stored files to be readable.
    const struct {
        const char* name;
        Background value;
        const char* json;
    } cases[] = {
        {"transparent", Background::transparent(), R"({"transparent": {}})"},
        {"solid", Background::solid("#101014"), R"({"solid": {"hex": "#101014"}})"},
        {"linear", Background::linearGradient("#FF0000", "#0000FF80", 135.5),
         R"({"linearGradient": {"from": "#FF0000", "to": "#0000FF80", "angle": 135.5}})"},
        {"mesh", Background::meshGradient({"#111111", "#222222", "#333333"}),
         R"({"meshGradient": {"stops": ["#111111", "#222222", "#333333"]}})"},
        {"image", Background::image(Url::fromFilePath("/tmp/walls/sea side.png")),
         R"({"image": {"_0": "file:///tmp/walls/sea%20side.png"}})"},
        {"blurred", Background::blurredSource(40), R"({"blurredSource": {"radius": 40}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodeJson(c.value), parseJson(c.json));
        const auto back = roundTrip(c.value);
        // The index confirms that the same case came back; the line below then compares its
        // contents through the encoded form.
        EXPECT_EQ(back.value.index(), c.value.value.index());
        EXPECT_EQ(encodeJson(back), encodeJson(c.value));
    }
    const auto image = readJson<Background>(R"({"image": {"_0": "file:///tmp/a%20b.png"}})");
    // The %20 in the stored URL must turn back into a space in the file path.
    EXPECT_EQ(std::get<Background::Image>(image.value).url.filePath(), "/tmp/a b.png");
}

// Only the kind of background counts, never its content. All-zero colours, a mesh without stops
// and a blur radius of 0 are therefore still not transparent.
TEST(Background, OnlyTheTransparentCaseIsTransparent) {
    EXPECT_TRUE(Background::transparent().isTransparent());
    for (const auto& b :
         {Background::solid("#00000000"), Background::solid("#101014"),
          Background::linearGradient("#00000000", "#00000000", 0), Background::meshGradient({}),
          Background::image(Url::fromFilePath("/tmp/a.png")), Background::blurredSource(0)})
        EXPECT_FALSE(b.isTransparent()) << encodeJson(b).dump();
}

TEST(Background, ExactlyOneCaseKeyIsCounted) {
    // An unknown key is left out of the count, so "note" beside "solid" does no harm.
    const auto solid = readJson<Background>(R"({"solid": {"hex": "#ABCDEF"}, "note": 3})");
    EXPECT_EQ(std::get<Background::Solid>(solid.value).hex, "#ABCDEF");

    // The texts hold two known keys, no keys, and one unknown key, so the counts are 2, 0 and 0,
    // and all of them fail alike.
    for (const char* text :
         {R"({"solid": {"hex": "#ABCDEF"}, "transparent": {}})", "{}", R"({"note": {}})"}) {
        SCOPED_TRACE(text);
        const auto error = readFailure<Background>(text);
        // Stops here when reading succeeded, since the lines below dereference the error.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Kind::typeMismatch);
        EXPECT_EQ(error->debugDescription(), invalidKeys);
    }
    // Aspect ratios follow the same rule: "panorama" is unknown and counts as 0, while widescreen
    // with square counts as 2.
    for (const char* text : {R"({"panorama": {}})", "{}", R"({"widescreen": {}, "square": {}})"}) {
        SCOPED_TRACE(text);
        const auto error = readFailure<AspectRatio>(text);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Kind::typeMismatch);
        EXPECT_EQ(error->debugDescription(), invalidKeys);
    }
}

TEST(Canvas, MissingOrNullKeysTakeTheirDefaults) {
    expectDefaults(readJson<Canvas>("{}"), ContentMode::fit);
    expectDefaults(
        readJson<Canvas>(R"({"ratio": null, "background": null, "inset": null, "cornerRadius": null,
                                        "shadow": null, "deviceFrame": null, "tilt": null, "contentMode": null,
                                        "contentAnchor": null, "unrelated": [1, 2]})"),
        ContentMode::fit);
    expectDefaults(Canvas{}, ContentMode::fit);

    // Defaults are applied key by key: the null inset falls back to 0.06 while the two other
    // values are kept.
    const auto c = readJson<Canvas>(R"({"inset": null, "contentMode": "fill", "cornerRadius": -3})");
    EXPECT_EQ(c.inset, 0.06);
    EXPECT_EQ(c.contentMode, ContentMode::fill);
    EXPECT_EQ(c.cornerRadius, -3); // taken as stored
}

TEST(Canvas, WritesEveryFieldAndReadsBackTheSameValues) {
    // Every field differs from its default, so one that was lost in writing would come back as the
    // default and be noticed.
    Canvas c{AspectRatio::classic,
             Background::linearGradient("#123456", "#654321", 45),
             0.125,
             20,
             {30, 0.6, {-4, 8}},
             DeviceFrame::iPadPro(),
             {7.5, -12},
             ContentMode::fill,
             {0.25, 0.75}};
    const auto json = encodeJson(c);
    EXPECT_EQ(json.size(), 9u);
    EXPECT_EQ(json["contentMode"], "fill");
    EXPECT_EQ(json["shadow"], parseJson(R"({"radius": 30, "opacity": 0.6, "offset": {"x": -4, "y": 8}})"));
    EXPECT_EQ(json["tilt"], parseJson(R"({"x": 7.5, "y": -12})"));

    const auto back = roundTrip(c);
    // Comparing the encoded forms covers all nine fields at once, including the background.
    EXPECT_EQ(encodeJson(back), json);
    EXPECT_EQ(back.deviceFrame, DeviceFrame::iPadPro());
    EXPECT_EQ(back.contentAnchor, (Point{0.25, 0.75}));

    // An absent device frame is left out of the JSON instead of being written as null, which
    // leaves eight keys.
    c.deviceFrame.reset();
    const auto without = encodeJson(c);
    EXPECT_FALSE(without.contains("deviceFrame"));
    EXPECT_EQ(without.size(), 8u);
    EXPECT_FALSE(roundTrip(c).deviceFrame);
}

TEST(Canvas, ReadFailures) {
    // Once a nested object is present its own fields are needed, so a shadow without offset fails
    // although a canvas without a shadow does not. The path shows how far reading got: an unknown
    // ratio fails at "ratio", a known one with a bad inner value at "ratio.square". A canvas that
    // is no object at all fails at the root, with an empty path.
    expectFailures<Canvas>({
        {"inset as text", R"({"inset": "0.1"})", Kind::typeMismatch, "inset"},
        {"unknown content mode", R"({"contentMode": "stretch"})", Kind::dataCorrupted, "contentMode"},
        {"content mode in other case", R"({"contentMode": "Fill"})", Kind::dataCorrupted, "contentMode"},
        {"shadow without offset", R"({"shadow": {"radius": 1, "opacity": 1}})", Kind::keyNotFound,
         "shadow.offset"},
        {"tilt without y", R"({"tilt": {"x": 1}})", Kind::keyNotFound, "tilt.y"},
        {"anchor without x", R"({"contentAnchor": {"y": 1}})", Kind::keyNotFound, "contentAnchor.x"},
        {"two background cases", R"({"background": {"solid": {"hex": "#000000"}, "transparent": {}}})",
         Kind::typeMismatch, "background"},
        {"background as text", R"({"background": "solid"})", Kind::typeMismatch, "background"},
        {"solid inner not an object", R"({"background": {"solid": "#000000"}})", Kind::typeMismatch,
         "background.solid"},
        {"solid without hex", R"({"background": {"solid": {}}})", Kind::keyNotFound, "background.solid.hex"},
        {"transparent inner not an object", R"({"background": {"transparent": true}})", Kind::typeMismatch,
         "background.transparent"},
        {"gradient without angle",
         R"({"background": {"linearGradient": {"from": "#000000", "to": "#FFFFFF"}}})", Kind::keyNotFound,
         "background.linearGradient.angle"},
        {"mesh stop not text", R"({"background": {"meshGradient": {"stops": ["#000000", 1]}}})",
         Kind::typeMismatch, "background.meshGradient.stops.Index 1"},
        {"image not a URL", R"({"background": {"image": {"_0": "not a url"}}})", Kind::dataCorrupted,
         "background.image._0"},
        {"blur radius null", R"({"background": {"blurredSource": {"radius": null}}})", Kind::valueNotFound,
         "background.blurredSource.radius"},
        {"ratio names no case", R"({"ratio": {"panorama": {}}})", Kind::typeMismatch, "ratio"},
        {"ratio inner not an object", R"({"ratio": {"square": 1}})", Kind::typeMismatch, "ratio.square"},
        {"ratio inner null", R"({"ratio": {"square": null}})", Kind::valueNotFound, "ratio.square"},
        {"device frame incomplete", R"({"deviceFrame": {"id": "x"}})", Kind::keyNotFound, "deviceFrame.name"},
        {"canvas not an object", "[]", Kind::typeMismatch, ""},
    });
}
