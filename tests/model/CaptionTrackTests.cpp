/*
 * Checks how timed words are grouped into caption cues, how a cue or word is found for a given
 * time, and how a track is stored as JSON. Grouping gives each cue a new id on every call, so
 * those tests compare texts or words instead of whole cues. Start, end and text of a cue come from
 * its words and are not stored. The failure cases start from one valid text and change a single
 * value at a given path.
 */
#include "ValueTestSupport.hpp"
#include "model/CaptionTrack.hpp"

#include <gtest/gtest.h>
#include <unordered_set>

using namespace ostraline;
using namespace ostraline::testing;
using Kind = DecodingError::Kind;
using Word = CaptionTrack::Word;
using Cue = CaptionTrack::Cue;

namespace {

// Values are given by position in the field order of CaptionStyle. The position is bottom, which
// the equality test changes to top to get a different style.
CaptionStyle standardStyle() {
    return {"SF Pro Rounded", 0.055, true, CaptionStyle::Position::bottom, "#FFFFFF", "#FFD24A", 0.55};
}

// Reduces cues to their texts, because the fresh ids would make whole cues unequal every time.
std::vector<std::string> texts(const std::vector<Cue>& cues) {
    std::vector<std::string> out;
    for (const auto& c : cues)
        out.push_back(c.text());
    return out;
}

// The id is in lower case to show that it is written back in upper case, and the key "unknown"
// must be ignored.
const char* const trackText = R"({
  "cues": [{"id": "0e8f1b2c-3d4e-4f50-8a6b-7c8d9e0f1a2b",
            "words": [{"text": "Hello", "start": 0, "end": 0.4, "confidence": 0.9},
                      {"text": "world.", "start": 0.5, "end": 0.9, "confidence": 0.8}]}],
  "style": {"fontName": "DejaVu Sans", "fontScale": 0.05, "highlightPerWord": false, "position": "top",
            "textColor": "#FFFFFF", "highlightColor": "#00FF00", "backgroundOpacity": 0.5},
  "isEnabled": true,
  "unknown": 1
})";

// Changes one value deep inside the JSON. It walks down to the parent of the last step, then sets
// or erases that step: for cues, 0, id it enters the list, takes element 0 and changes its id. The
// path needs at least one step, and the last one is always used as an object key, never as a list
// index.
std::string withChange(const char* text, const std::vector<std::string>& path, const Json& value) {
    auto json = parseJson(text);
    Json* node = &json;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const auto& key = path[i];
        // A step that starts with a digit is taken as a list index, anything else as an object
        // key.
        node = key[0] >= '0' && key[0] <= '9' ? &(*node)[std::stoul(key)] : &(*node)[key];
    }
    // The text "<remove>" is a marker for erasing the key, so it cannot be stored as a value
    // itself.
    if (value.is_string() && value.get<std::string>() == "<remove>")
        node->erase(path.back());
    else
        (*node)[path.back()] = value;
    return json.dump();
}

} // namespace

TEST(CaptionTrack, GroupingWordsIntoCues) {
    // In the first row "world." closes a cue by its full stop, and "is" opens a new one because it
    // starts 0.7 after "This" ends, which is over the break of 0.6. Only the last character of a
    // word is decisive: a closing quote after the full stop, or an ellipsis character, does not
    // end the cue.
    const struct {
        const char* name;
        std::vector<Word> words;
        // A cue always takes at least one word, so a maximum of 0 acts like 1 instead of giving
        // empty cues or looping forever.
        int maximum;
        // A gap equal to this value already splits: 0.25 to 0.75 is a pause of 0.5 and breaks,
        // while 0.25 to 0.7499 does not.
        double pause;
        std::vector<std::string> cues;
    } cases[] = {
        {"sentence end and long pause",
         {{"Hello", 0, 0.4, 1}, {"world.", 0.5, 0.9, 1}, {"This", 1.0, 1.2, 1}, {"is", 1.9, 2.0, 1}},
         8,
         0.6,
         {"Hello world.", "This", "is"}},
        // Binary fractions, so the pause is exactly 0.5 or just under it.
        {"pause of exactly the break", {{"a", 0, 0.25, 1}, {"b", 0.75, 1, 1}}, 8, 0.5, {"a", "b"}},
        {"pause just under the break", {{"a", 0, 0.25, 1}, {"b", 0.7499, 1, 1}}, 8, 0.5, {"a b"}},
        {"nine words, eight at most",
         {{"1", 0, 0.1, 1},
          {"2", 0.1, 0.2, 1},
          {"3", 0.2, 0.3, 1},
          {"4", 0.3, 0.4, 1},
          {"5", 0.4, 0.5, 1},
          {"6", 0.5, 0.6, 1},
          {"7", 0.6, 0.7, 1},
          {"8", 0.7, 0.8, 1},
          {"9", 0.8, 0.9, 1}},
         8,
         0.6,
         {"1 2 3 4 5 6 7 8", "9"}},
        {"question and exclamation marks",
         {{"Really?!", 0, 0.1, 1}, {"Yes?", 0.1, 0.2, 1}, {"no", 0.2, 0.3, 1}},
         8,
         0.6,
         {"Really?!", "Yes?", "no"}},
        {"ellipsis and closing quote do not end a cue",
         {{"so\u2026", 0, 0.1, 1}, {"\"done.\"", 0.1, 0.2, 1}, {"then", 0.2, 0.3, 1}},
         8,
         0.6,
         {"so\u2026 \"done.\" then"}},
        {"one word at most", {{"a", 0, 0.1, 1}, {"b", 0.1, 0.2, 1}}, 1, 0.6, {"a", "b"}},
        {"zero words at most", {{"a", 0, 0.1, 1}, {"b", 0.1, 0.2, 1}}, 0, 0.6, {"a", "b"}},
        {"no words", {}, 8, 0.6, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(texts(CaptionTrack::cuesFrom(c.words, c.maximum, c.pause)), c.cues);
    }
}

TEST(CaptionTrack, GroupingMakesNewIdsEveryTime) {
    const std::vector<Word> words{{"Hello", 0, 0.4, 1}, {"world.", 0.5, 0.9, 1}, {"Again", 1.0, 1.2, 1}};
    const auto first = CaptionTrack::cuesFrom(words, 8, 0.6);
    const auto second = CaptionTrack::cuesFrom(words, 8, 0.6);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_NE(first[0].id, first[1].id);
    // The words are the same, as the next line shows, so the new ids alone make these cues
    // unequal.
    EXPECT_NE(first[0], second[0]);
    EXPECT_EQ(first[0].words, second[0].words);
}

TEST(CaptionTrack, CueTimesTextAndLookups) {
    // The times are chosen so that "one" and "two" overlap from 1.5 to 2 and nothing is spoken
    // between 2.5 and 3. The next cue starts at 4, exactly where this one ends.
    const Cue first(Uuid(), {{"one", 1, 2, 1}, {"two", 1.5, 2.5, 1}, {"three", 3, 4, 1}});
    const Cue second(Uuid(), {{"four", 4, 5, 1}});
    EXPECT_EQ(first.start(), 1);
    EXPECT_EQ(first.end(), 4);
    EXPECT_EQ(first.text(), "one two three");

    // Overlapping words: the first holding the time wins; between words there is none.
    EXPECT_EQ(first.activeWord(1.75), 0u);
    EXPECT_EQ(first.activeWord(2.25), 1u);
    EXPECT_EQ(first.activeWord(2.75), std::nullopt);
    // The end of a word still belongs to it, so time 4 finds the third word.
    EXPECT_EQ(first.activeWord(4), 2u);

    const CaptionTrack track({first, second}, standardStyle(), true);
    EXPECT_EQ(track.cue(4)->id, first.id); // shared boundary: the earlier cue
    EXPECT_EQ(track.cue(4.5)->id, second.id);
    EXPECT_FALSE(track.cue(0.5));
    EXPECT_FALSE(track.cue(5.1));

    // A cue without words reports 0 for both start and end. In a track it therefore matches time 0
    // exactly and no later time, as the last two checks show.
    const Cue empty(Uuid(), {});
    EXPECT_EQ(empty.start(), 0);
    EXPECT_EQ(empty.end(), 0);
    EXPECT_EQ(empty.text(), "");
    const CaptionTrack withEmpty({empty}, standardStyle(), true);
    EXPECT_TRUE(withEmpty.cue(0));
    EXPECT_FALSE(withEmpty.cue(0.01));
}

TEST(CaptionTrack, EqualityAndHashes) {
    const Word w{"hi", 1, 2, 0.5};
    EXPECT_EQ(std::hash<Word>{}(w), std::hash<Word>{}(Word{"hi", 1, 2, 0.5}));
    EXPECT_NE(w, (Word{"hi", 1, 2, 0.6}));
    // Both sides use this one id, so the cues below can differ only in their words.
    const Uuid id;
    EXPECT_EQ(Cue(id, {w}), Cue(id, {w}));
    EXPECT_EQ(std::hash<Cue>{}(Cue(id, {w})), std::hash<Cue>{}(Cue(id, {w})));
    EXPECT_NE(Cue(id, {w}), Cue(id, {}));
    auto style = standardStyle();
    EXPECT_EQ(style, standardStyle());
    EXPECT_EQ(std::hash<CaptionStyle>{}(style), std::hash<CaptionStyle>{}(standardStyle()));
    style.position = CaptionStyle::Position::top;
    EXPECT_NE(style, standardStyle());
    std::unordered_set<CaptionStyle> styles{style, standardStyle()};
    EXPECT_EQ(styles.size(), 2u);
}

TEST(CaptionTrack, PositionsTheirTextsAndPickerOrder) {
    const auto positions = allCases<CaptionStyle::Position>();
    const char* raw[] = {"top", "center", "bottom"};
    const char* names[] = {"Top", "Center", "Bottom"};
    ASSERT_EQ(positions.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rawValue(positions[i]), raw[i]);
        EXPECT_EQ(displayName(positions[i]), names[i]);
    }
    // The middle position is called "center"; neither "middle" nor the display name "Top" is
    // accepted as stored text.
    EXPECT_FALSE(fromRawValue<CaptionStyle::Position>("middle"));
    EXPECT_FALSE(fromRawValue<CaptionStyle::Position>("Top"));
}

TEST(CaptionTrack, JsonReadsWritesAndRoundTrips) {
    const auto track = readJson<CaptionTrack>(trackText);
    ASSERT_EQ(track.cues.size(), 1u);
    EXPECT_EQ(track.cues[0].id.uuidString(), "0E8F1B2C-3D4E-4F50-8A6B-7C8D9E0F1A2B");
    EXPECT_EQ(track.cues[0].text(), "Hello world.");
    EXPECT_EQ(track.style.position, CaptionStyle::Position::top);
    EXPECT_TRUE(track.isEnabled);

    const auto json = encodeJson(track);
    EXPECT_EQ(json.at("cues")[0].at("id"), "0E8F1B2C-3D4E-4F50-8A6B-7C8D9E0F1A2B");
    // Derived values are never written.
    EXPECT_EQ(json.at("cues")[0].size(), 2u);
    EXPECT_EQ(json.at("style").at("position"), "top");

    // The parts are compared one by one, including the cue ids, which reading must keep instead of
    // making new ones.
    const auto again = roundTrip(track);
    EXPECT_EQ(again.cues, track.cues);
    EXPECT_EQ(again.style, track.style);
    EXPECT_EQ(again.isEnabled, track.isEnabled);
}

TEST(CaptionTrack, JsonFailures) {
    // Each path names every level down to the fault, with list elements as "Index n" from 0. A
    // text from a closed set, or an id that cannot be parsed, gives dataCorrupted, while a wrong
    // JSON type gives typeMismatch.
    std::vector<FailureCase> cases = {
        {"middle position", withChange(trackText, {"style", "position"}, "middle"), Kind::dataCorrupted,
         "style.position"},
        {"no isEnabled", withChange(trackText, {"isEnabled"}, "<remove>"), Kind::keyNotFound, "isEnabled"},
        {"no cues", withChange(trackText, {"cues"}, "<remove>"), Kind::keyNotFound, "cues"},
        {"cue id", withChange(trackText, {"cues", "0", "id"}, "not-a-uuid"), Kind::dataCorrupted,
         "cues.Index 0.id"},
        {"word confidence", withChange(trackText, {"cues", "0", "words", "1", "confidence"}, "<remove>"),
         Kind::keyNotFound, "cues.Index 0.words.Index 1.confidence"},
        {"word text type", withChange(trackText, {"cues", "0", "words", "0", "text"}, 5), Kind::typeMismatch,
         "cues.Index 0.words.Index 0.text"},
        {"font scale type", withChange(trackText, {"style", "fontScale"}, "big"), Kind::typeMismatch,
         "style.fontScale"},
    };
    const char* styleKeys[] = {"fontName",  "fontScale",      "highlightPerWord", "position",
                               "textColor", "highlightColor", "backgroundOpacity"};
    std::vector<std::string> paths;
    // The cases below are given pointers into these strings. Without the reserve, growing the
    // vector could move the strings and leave earlier pointers dangling, so the room must cover
    // every key in advance.
    paths.reserve(std::size(styleKeys));
    for (const char* key : styleKeys) {
        paths.push_back(std::string("style.") + key);
        cases.push_back({key, withChange(trackText, {"style", key}, "<remove>"), Kind::keyNotFound,
                         paths.back().c_str()});
    }
    // Must run while the paths vector is still alive, since the expected paths were passed as
    // pointers into it.
    expectFailures<CaptionTrack>(cases);
}
