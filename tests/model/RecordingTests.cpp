/*
 * Checks the values that make up a recording: sizes, points, input events and the recording
 * itself, with their equality, hashes and JSON form. Most reading tests take one complete
 * recording text and replace or erase keys, then compare either the values read or the kind and
 * path of the error. Together they fix which keys are required, which fall back to a default, and
 * that numbers JSON cannot express are refused on writing.
 */
#include "ValueTestSupport.hpp"
#include "model/Recording.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <unordered_set>

using namespace ostraline;
using namespace ostraline::testing;
using Kind = DecodingError::Kind;

namespace {

// The two captured flags are each the opposite of what a missing key gives, so a default that
// steps in is visible in the result.
const char* const recordingText = R"({
  "mediaURL": "file:///tmp/take%20one.mov",
  "size": {"width": 1920, "height": 1080},
  "frameRate": 60,
  "duration": 12.5,
  "inputEvents": [{"time": 3.25, "kind": "down", "location": {"x": 812, "y": 440}}],
  "capturedMicrophone": true,
  "capturedSystemAudio": false
})";

// The recording above with some keys replaced or removed (a null value removes the key).
std::string recordingWith(const Json& changes) {
    // The text is parsed afresh on each call, so changes made for one case never reach the next.
    auto json = parseJson(recordingText);
    for (const auto& [key, value] : changes.items()) {
        // Only the text <remove> erases a key. A nullptr is stored as a JSON null, which the
        // reader treats differently from a missing key when the key is required. is_string() comes
        // first because get<std::string>() throws on other types.
        if (value.is_string() && value.get<std::string>() == "<remove>")
            json.erase(key);
        else
            json[key] = value;
    }
    return json.dump();
}

} // namespace

TEST(Size, AspectIsWidthOverHeightAndZeroForAZeroHeight) {
    // The zero height cases would give infinity or NaN if simply divided. A negative height is not
    // special and yields a negative aspect. Exact comparison works because 1920 / 1080 and 16 / 9
    // are the same quotient and round to the same double.
    const struct {
        Size size;
        double aspect;
    } cases[] = {{{1920, 1080}, 16.0 / 9.0},
                 {{1920, 0}, 0},
                 {{0, 0}, 0},
                 {{1920, -1080}, -16.0 / 9.0},
                 {{0, 1080}, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.size.aspect(), c.aspect) << c.size.width << "x" << c.size.height;
}

TEST(Geometry, SignedZerosAreEqualAndHashAlike) {
    EXPECT_EQ((Point{0.0, -0.0}), (Point{-0.0, 0.0}));
    // 0.0 and -0.0 compare equal but differ in their bits. A hash taken from the raw bits would
    // give equal points different hashes and break lookups in unordered containers.
    EXPECT_EQ(std::hash<Point>{}({0.0, -0.0}), std::hash<Point>{}({-0.0, 0.0}));
    EXPECT_EQ(std::hash<Size>{}({-0.0, 5}), std::hash<Size>{}({0.0, 5}));
    EXPECT_NE((Point{1, 2}), (Point{2, 1}));
}

TEST(Geometry, BothKeysAreRequired) {
    // A missing key, a null and a value of the wrong type are three different errors, and the text
    // "1" is not converted to a number.
    expectFailures<Point>({
        {"no y", R"({"x": 1})", Kind::keyNotFound, "y"},
        {"null x", R"({"x": null, "y": 1})", Kind::valueNotFound, "x"},
        {"text", R"({"x": "1", "y": 1})", Kind::typeMismatch, "x"},
    });
    expectFailures<Size>({{"no height", R"({"width": 1})", Kind::keyNotFound, "height"}});
}

TEST(InputEventKind, CaseTextsAreTheNamesAndReadOnlyExactly) {
    const auto cases = allCases<InputEvent::Kind>();
    const char* const names[] = {"move", "down", "up", "drag", "scroll", "keyPress"};
    // Stops the test if the count differs, since the loop below uses the same index for names,
    // which has six entries.
    ASSERT_EQ(cases.size(), 6u);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(rawValue(cases[i]), names[i]);
        EXPECT_EQ(fromRawValue<InputEvent::Kind>(names[i]), cases[i]);
    }
    // Matching is by exact text: other capitals, a leading space or an empty text give no value
    // instead of the nearest case.
    for (const char* text : {"Down", "keypress", "KEYPRESS", "click", "", " down"})
        EXPECT_FALSE(fromRawValue<InputEvent::Kind>(text)) << text;
}

TEST(InputEvent, ReadsAndWritesTheClickExample) {
    const InputEvent click{3.25, InputEvent::Kind::down, {812, 440}};
    EXPECT_EQ(encodeJson(click),
              parseJson(R"({"time": 3.25, "kind": "down", "location": {"x": 812, "y": 440}})"));
    EXPECT_EQ(roundTrip(click), click);
    EXPECT_EQ(readJson<InputEvent>(R"({"time": 1, "kind": "keyPress", "location": {"x": 0, "y": 0}})").kind,
              InputEvent::Kind::keyPress);
}

TEST(InputEvent, ReadFailures) {
    const std::string location = R"("location": {"x": 1, "y": 2})";
    // The path names the innermost key at fault, so a location without y is reported as location.y
    // and not as location.
    expectFailures<InputEvent>({
        {"unknown kind", R"({"time": 1, "kind": "click", )" + location + "}", Kind::dataCorrupted, "kind"},
        {"kind in other case", R"({"time": 1, "kind": "Down", )" + location + "}", Kind::dataCorrupted,
         "kind"},
        {"kind as number", R"({"time": 1, "kind": 1, )" + location + "}", Kind::typeMismatch, "kind"},
        {"no time", R"({"kind": "up", )" + location + "}", Kind::keyNotFound, "time"},
        {"no location", R"({"time": 1, "kind": "up"})", Kind::keyNotFound, "location"},
        {"location without y", R"({"time": 1, "kind": "up", "location": {"x": 1}})", Kind::keyNotFound,
         "location.y"},
    });
}

TEST(InputEvent, EqualityAndHashTreatSignedZerosAlike) {
    const InputEvent a{0.0, InputEvent::Kind::move, {-0.0, 3}};
    const InputEvent b{-0.0, InputEvent::Kind::move, {0.0, 3}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<InputEvent>{}(a), std::hash<InputEvent>{}(b));
    // a and b collapse into one element because they are equal and hash alike; the drag differs in
    // kind, which makes two.
    std::unordered_set<InputEvent> set{a, b, {0, InputEvent::Kind::drag, {0, 3}}};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_NE(a, (InputEvent{0, InputEvent::Kind::up, {0, 3}}));
}

TEST(Recording, ConstructorLeavesBothCapturedFlagsFalse) {
    const Recording r(Url::fromFilePath("/tmp/a.mov"), {1280, 720}, 30, 2, {});
    EXPECT_FALSE(r.capturedMicrophone);
    EXPECT_FALSE(r.capturedSystemAudio);
    EXPECT_EQ(r.size, (Size{1280, 720}));
}

TEST(Recording, WritesAllSevenKeysAndReadsBackTheSameValues) {
    // One third has no exact decimal form and so shows whether enough digits are written. The path
    // contains a space and a #, which have to be escaped in the URL: a bare # would begin a
    // fragment and cut the path short.
    Recording r(Url::fromFilePath("/tmp/My Takes/take #1.mov"), {3024, 1964}, 59.94, 1.0 / 3.0,
                {{0.1, InputEvent::Kind::move, {1.5, 2.25}}, {0.2, InputEvent::Kind::scroll, {10, 20}}});
    r.capturedMicrophone = true;
    r.capturedSystemAudio = false;
    const auto json = encodeJson(r);
    for (const char* key : {"mediaURL", "size", "frameRate", "duration", "inputEvents", "capturedMicrophone",
                            "capturedSystemAudio"})
        EXPECT_TRUE(json.contains(key)) << key;
    // The exact count also catches an extra key, which the loop above would let through.
    EXPECT_EQ(json.size(), 7u);
    EXPECT_EQ(json["mediaURL"], "file:///tmp/My%20Takes/take%20%231.mov");

    const auto back = roundTrip(r);
    EXPECT_EQ(back.mediaURL, r.mediaURL);
    EXPECT_EQ(back.size, r.size);
    EXPECT_EQ(back.frameRate, r.frameRate);
    EXPECT_EQ(back.duration, r.duration); // full double precision
    EXPECT_EQ(back.inputEvents, r.inputEvents);
    EXPECT_TRUE(back.capturedMicrophone);
    EXPECT_FALSE(back.capturedSystemAudio);

    // An empty list and false flags are still written.
    const auto bare = encodeJson(Recording(Url::fromFilePath("/tmp/a.mov"), {1, 1}, 1, 1, {}));
    EXPECT_EQ(bare.size(), 7u);
    EXPECT_EQ(bare["inputEvents"], Json::array());
}

TEST(Recording, OptionalKeysTakeTheirDefaultsWhenMissingOrNull) {
    // The defaults are not alike: without its key the microphone flag reads as false but the
    // system audio flag as true, although the constructor sets both to false. Null and missing
    // give the same result for all three optional keys. The first row changes nothing and shows
    // the values that the others depart from.
    const struct {
        const char* name;
        Json changes;
        std::size_t events;
        bool microphone;
        bool systemAudio;
    } cases[] = {
        {"all present", Json::object(), 1, true, false},
        {"no events", {{"inputEvents", "<remove>"}}, 0, true, false},
        {"null events", {{"inputEvents", nullptr}}, 0, true, false},
        {"no flags",
         {{"capturedMicrophone", "<remove>"}, {"capturedSystemAudio", "<remove>"}},
         1,
         false,
         true},
        {"null flags", {{"capturedMicrophone", nullptr}, {"capturedSystemAudio", nullptr}}, 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = readJson<Recording>(recordingWith(c.changes));
        EXPECT_EQ(r.inputEvents.size(), c.events);
        EXPECT_EQ(r.capturedMicrophone, c.microphone);
        EXPECT_EQ(r.capturedSystemAudio, c.systemAudio);
    }
}

TEST(Recording, ReadFailures) {
    // Required keys keep null and missing apart, unlike the optional ones above. An optional key
    // that is present must still have the right type, so 1 is not accepted as a flag nor an object
    // as the event list. In the bad event case the first event is valid, which makes the path
    // point to Index 1.
    expectFailures<Recording>({
        {"no duration", recordingWith({{"duration", "<remove>"}}), Kind::keyNotFound, "duration"},
        {"null duration", recordingWith({{"duration", nullptr}}), Kind::valueNotFound, "duration"},
        {"no mediaURL", recordingWith({{"mediaURL", "<remove>"}}), Kind::keyNotFound, "mediaURL"},
        {"mediaURL not a URL", recordingWith({{"mediaURL", "not a url"}}), Kind::dataCorrupted, "mediaURL"},
        {"mediaURL as number", recordingWith({{"mediaURL", 3}}), Kind::typeMismatch, "mediaURL"},
        {"size without height", recordingWith({{"size", {{"width", 1}}}}), Kind::keyNotFound, "size.height"},
        {"frameRate as text", recordingWith({{"frameRate", "60"}}), Kind::typeMismatch, "frameRate"},
        {"flag as number", recordingWith({{"capturedSystemAudio", 1}}), Kind::typeMismatch,
         "capturedSystemAudio"},
        {"bad event kind",
         recordingWith(
             {{"inputEvents", parseJson(R"([{"time": 0, "kind": "move", "location": {"x": 0, "y": 0}},
                                                       {"time": 1, "kind": "tap", "location": {"x": 0, "y": 0}}])")}}),
         Kind::dataCorrupted, "inputEvents.Index 1.kind"},
        {"events not a list", recordingWith({{"inputEvents", Json::object()}}), Kind::typeMismatch,
         "inputEvents"},
    });
}

TEST(Recording, NonFiniteNumbersCannotBeWritten) {
    // JSON has no notation for infinity or NaN, so writing throws instead of producing a text that
    // could not be read back to the same value.
    for (double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        Recording r(Url::fromFilePath("/tmp/a.mov"), {1, 1}, 30, bad, {});
        EXPECT_THROW((void)encodeJson(r), EncodingError);
        // The same number is placed inside an event here, to check that the error also comes out
        // of a nested value.
        Recording e(Url::fromFilePath("/tmp/a.mov"), {1, 1}, 30, 1, {{bad, InputEvent::Kind::up, {0, 0}}});
        EXPECT_THROW((void)encodeJson(e), EncodingError);
    }
}
