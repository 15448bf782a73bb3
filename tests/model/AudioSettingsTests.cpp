/*
 * Checks how AudioSettings decides that audio can pass through unprocessed, how it is written to
 * and read from JSON, and what makes two values equal. Each test starts from fresh values made by
 * the small builder functions, changes a few fields and compares, so no state is shared between
 * tests. For the failure cases a valid encoding is copied and spoiled in one place, and the
 * reported error kind and key path are then compared with the expected ones.
 */
#include "ValueTestSupport.hpp"
#include "model/AudioSettings.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <unordered_set>

using namespace ostraline;
using namespace ostraline::testing;
using Kind = DecodingError::Kind;

namespace {

// The values are given by position, so they must follow the field order of AudioSettings. The
// closing empty braces leave music unset, which the round-trip test relies on when it counts 11
// keys.
AudioSettings standard() {
    return {1.0, 1.0, true, 0.4, 0.4, 0.4, 0.6, false, 0.35, true, {false, 0.08, 0.7, 0.12}, {}};
}

// The standard values ask for processing in three ways: voice clean-up, ducking of 0.6 and
// normalising. Turning off just these three gives the baseline from which each passthrough case
// departs.
AudioSettings neutral() {
    auto s = standard();
    s.enhanceVoice = false;
    s.ducking = 0;
    s.normalize = false;
    return s;
}

// The space in the file name is needed: the round-trip test expects it to be written as %20 in the
// URL.
MusicBed bed() {
    return {Url::fromFilePath("/tmp/music/calm loop.m4a"), "calm loop", 0.3, 1.5, 2.5, true, 0.8, 4};
}

} // namespace

TEST(AudioSettings, PassthroughOnlyWhenNothingNeedsProcessing) {
    const struct {
        const char* name;
        std::function<void(AudioSettings&)> change;
        bool passthrough;
    } cases[] = {
        {"standard values", [](AudioSettings& s) { s = standard(); }, false},
        {"neutral", [](AudioSettings&) {}, true},
        {"neutral with heavy clean-up amounts",
         [](AudioSettings& s) {
             // These amounts are far from the standard ones, but enhanceVoice, clickSounds and
             // silence.isEnabled all stay off, so the amounts alone must not end passthrough.
             s.noiseReduction = 0.9;
             s.presence = 1;
             s.compression = 1;
             s.clickGain = 2;
             s.silence.threshold = 0.5;
             s.silence.minimumSilence = 9;
             s.silence.padding = 1;
         },
         true},
        {"ducking a hair", [](AudioSettings& s) { s.ducking = 0.0001; }, false},
        {"system gain 0.999", [](AudioSettings& s) { s.systemGain = 0.999; }, false},
        {"voice gain 2", [](AudioSettings& s) { s.voiceGain = 2; }, false},
        {"voice clean-up", [](AudioSettings& s) { s.enhanceVoice = true; }, false},
        {"click sounds", [](AudioSettings& s) { s.clickSounds = true; }, false},
        {"normalise", [](AudioSettings& s) { s.normalize = true; }, false},
        {"silence trimming", [](AudioSettings& s) { s.silence.isEnabled = true; }, false},
        {"silent music bed",
         [](AudioSettings& s) {
             // The presence of a bed decides, not its loudness: even at gain 0 the settings no
             // longer count as passthrough.
             s.music = bed();
             s.music->gain = 0;
         },
         false},
    };
    for (const auto& c : cases) {
        // A new neutral value for each row keeps one row's change from leaking into the next.
        auto s = neutral();
        c.change(s);
        EXPECT_EQ(s.isPassthrough(), c.passthrough) << c.name;
    }
}

TEST(AudioSettings, RoundTripGivesAnEqualValueAndLeavesOutAbsentMusic) {
    auto withMusic = standard();
    withMusic.music = bed();
    // One third has no exact decimal form, so the equality check below also shows that numbers are
    // written with enough digits to read back as the same double.
    withMusic.systemGain = 1.0 / 3.0;
    for (const auto& s : {standard(), withMusic}) {
        const auto json = encodeJson(s);
        EXPECT_EQ(json.contains("music"), s.music.has_value());
        // Eleven keys are always written; the bed adds a twelfth only when it is set.
        EXPECT_EQ(json.size(), s.music ? 12u : 11u);
        EXPECT_EQ(json["silence"].size(), 4u);
        const auto back = roundTrip(s);
        EXPECT_EQ(back, s);
        EXPECT_EQ(std::hash<AudioSettings>{}(back), std::hash<AudioSettings>{}(s));
    }
    EXPECT_EQ(encodeJson(bed())["url"], "file:///tmp/music/calm%20loop.m4a");
    EXPECT_EQ(encodeJson(bed()).size(), 8u);
}

TEST(AudioSettings, EqualityComparesEveryFieldAndTheOptionalBed) {
    auto a = standard();
    auto b = standard();
    EXPECT_EQ(a, b);
    b.music = bed();
    EXPECT_NE(a, b);
    a.music = bed();
    EXPECT_EQ(a, b);
    // Both sides hold a bed here and only its URL differs, so the beds must be compared by content
    // and not just by presence.
    a.music->url = Url::fromFilePath("/tmp/music/other.m4a");
    EXPECT_NE(a, b);
    auto c = standard();
    c.silence.padding = 0.13;
    EXPECT_NE(c, standard());
    // Unequal values may share a hash in general; this line pins down that the nested padding,
    // 0.13 against 0.12, feeds into it.
    EXPECT_NE(std::hash<AudioSettings>{}(c), std::hash<AudioSettings>{}(standard()));
    std::unordered_set<MusicBed> beds{bed(), bed()};
    EXPECT_EQ(beds.size(), 1u);
}

TEST(AudioSettings, MusicIsOptionalAndEverythingElseRequired) {
    const auto json = encodeJson(standard());
    auto nullMusic = json;
    // A null bed reads the same as a missing one, and the unknown key beside it is ignored.
    nullMusic["music"] = nullptr;
    nullMusic["extra"] = "ignored";
    EXPECT_FALSE(readJson<AudioSettings>(nullMusic.dump()).music);
    EXPECT_FALSE(readJson<AudioSettings>(json.dump()).music);

    auto without = [&](const char* key) {
        auto j = json;
        j.erase(key);
        return j.dump();
    };
    auto withMusic = [&](const std::function<void(Json&)>& change) {
        auto j = json;
        j["music"] = encodeJson(bed());
        change(j["music"]);
        return j.dump();
    };
    std::vector<FailureCase> cases;
    // A missing top-level key is reported at its own name, so the key serves as both the case name
    // and the expected path.
    for (const char* key : {"systemGain", "voiceGain", "enhanceVoice", "noiseReduction", "presence",
                            "compression", "ducking", "clickSounds", "clickGain", "normalize", "silence"})
        cases.push_back({key, without(key), Kind::keyNotFound, key});
    auto badSilence = json;
    badSilence["silence"]["threshold"] = "0.08";
    cases.push_back({"threshold as text", badSilence.dump(), Kind::typeMismatch, "silence.threshold"});
    auto noPadding = json;
    noPadding["silence"].erase("padding");
    cases.push_back({"silence without padding", noPadding.dump(), Kind::keyNotFound, "silence.padding"});
    cases.push_back({"music without startOffset", withMusic([](Json& m) { m.erase("startOffset"); }),
                     Kind::keyNotFound, "music.startOffset"});
    // The value has the right JSON type but is no URL, hence dataCorrupted and not typeMismatch.
    cases.push_back({"music url not a URL", withMusic([](Json& m) { m["url"] = "calm loop.m4a"; }),
                     Kind::dataCorrupted, "music.url"});
    cases.push_back({"music loops as number", withMusic([](Json& m) { m["loops"] = 1; }), Kind::typeMismatch,
                     "music.loops"});
    cases.push_back({"normalize as text",
                     [&] {
                         auto j = json;
                         j["normalize"] = "true";
                         return j.dump();
                     }(),
                     Kind::typeMismatch, "normalize"});
    expectFailures<AudioSettings>(cases);
}
