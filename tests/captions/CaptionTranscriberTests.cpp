/*
 * Checks the path from an audio file to timed caption words, first in its parts and then as a
 * whole. The small tests cover turning recognised segments into words, writing and choosing
 * locales, error values and the conversion of samples to 16 bits. A fixture with its own model
 * folder then checks which languages count as available and in which order failures are reported.
 * The last tests run the real recogniser on synthesised speech and check word order, word times
 * and cancelling, so they need the US English model installed.
 */
#include "SpeechFixture.hpp"
#include "captions/CaptionTranscriber.hpp"
#include "captions/SpeechModel.hpp"
#include "captions/SphinxDecoder.hpp"
#include "captions/TranscriptionAudio.hpp"
#include "media/MediaError.hpp"
#include "model/EnumCases.hpp"
#include "model/OperationCancelled.hpp"
#include "support/Waiting.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <set>
#include <thread>

namespace ostraline {
namespace {

namespace fs = std::filesystem;
using Error = CaptionTranscriber::TranscriptionError;

// Ids pass through the Locale constructor, so they end up in its normal form.
std::vector<Locale> locales(std::initializer_list<const char*> ids) {
    std::vector<Locale> result;
    for (const char* id : ids) {
        result.emplace_back(id);
    }
    return result;
}

// Plain strings let a failed comparison print the identifiers, in their order.
std::vector<std::string> identifiers(const std::vector<Locale>& list) {
    std::vector<std::string> result;
    for (const auto& l : list) {
        result.push_back(l.identifier);
    }
    return result;
}

// Reduces a word to its lower-case letters, so case, digits and punctuation do not matter in a
// comparison. The lambdas take unsigned char because tolower and isalpha are undefined for
// negative values other than EOF.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return !std::isalpha(c); }),
               text.end());
    return text;
}

TEST(CaptionWords, SegmentsBecomeTrimmedWordsOfAtLeastEightyMilliseconds) {
    // The numbers are start, duration and confidence, while a word holds start and end: 0.5 with
    // 0.3 becomes 0.5 to 0.8. The 0.02 s of "ok" are stretched to 0.08, giving 2.08, and a segment
    // of spaces alone gives no word. The no-break and ideographic spaces take several bytes in
    // UTF-8, so trimming byte by byte would miss them.
    const std::vector<RecognitionSegment> segments{
        {" hello", 0.5, 0.3, 0.9},
        {"  ", 0.9, 0.2, 0.5},
        {"ok", 2.0, 0.02, 0.4},
        {"\t\u00a0edge\u3000 ", 3.0, 0.08, 0.7}, // tab, no-break and ideographic spaces trimmed
        {"line\n", 4.0, 0.5, 1.0},               // line breaks stay
    };
    const auto words = CaptionTranscriber::wordsFrom(segments);
    const std::vector<CaptionTrack::Word> expected{
        {"hello", 0.5, 0.8, 0.9},
        {"ok", 2.0, 2.08, 0.4},
        {"edge", 3.0, 3.08, 0.7},
        {"line\n", 4.0, 4.5, 1.0},
    };
    EXPECT_EQ(words, expected);
}

TEST(CaptionLocales, IdentifiersAreWrittenInOneForm) {
    // Underscores become hyphens, and a charset after "." or a modifier after "@" is dropped. The
    // language is written in lower case, a script such as Hans with a capital first letter and the
    // region in upper case. Empty text stays empty.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"en-us", "en-US"},
        {"de_CH.UTF-8", "de-CH"},
        {"sr_RS@latin", "sr-RS"},
        {"zh-hans-cn", "zh-Hans-CN"},
        {"fr", "fr"},
        {"", ""},
    };
    for (const auto& [text, identifier] : cases) {
        EXPECT_EQ(Locale(text).identifier, identifier) << text;
    }
    EXPECT_EQ(Locale("de-CH").languageCode(), "de");
    // The name is in the locale's own language; a locale without a known name shows its identifier
    // instead.
    EXPECT_EQ(Locale("de-DE").name(), "Deutsch (Deutschland)");
    EXPECT_EQ(Locale("xx-YY").name(), "xx-YY");
}

TEST(CaptionLocales, DefaultLocaleFollowsThePreferredLanguages) {
    struct Case {
        std::vector<Locale> onDevice;
        std::vector<Locale> preferred;
        const char* expected;
    };
    const std::vector<Case> cases{
        {{}, locales({"de-DE", "fr-FR"}), "en-US"},                          // nothing on the device
        {locales({"de-DE", "en-GB"}), locales({"de-CH", "en-GB"}), "de-DE"}, // language of the first
        {locales({"en-US", "en-GB"}), locales({"en-GB"}), "en-GB"},          // exact beats earlier English
        {locales({"en-US", "fr-FR"}), locales({"ja-JP", "fr-CA"}), "fr-FR"}, // falls through to the second
        {locales({"fr-FR", "en-US"}), locales({"ja-JP"}), "fr-FR"},          // none matches: the first
        {locales({"fr-FR", "en-US"}), {}, "fr-FR"},
    };
    // Preferences are taken in turn, each trying an exact match and then the same language before
    // the next gets its chance. That is why de-CH picks de-DE although en-GB, the second
    // preference, matches exactly. If no preference fits, the first locale on the device is used,
    // and en-US when there is none.
    for (const auto& c : cases) {
        EXPECT_EQ(CaptionTranscriber::defaultLocaleAmong(c.onDevice, c.preferred).identifier, c.expected);
    }
}

TEST(CaptionLocales, SortedByOwnNameWithLowerCaseAfterUpperCase) {
    // The names are compared, not the identifiers. Upper-case Latin letters come before lower-case
    // ones in character codes, and Cyrillic comes after both.
    const auto sorted =
        CaptionTranscriber::sortedByName(locales({"es-ES", "xx-YY", "en-US", "de-DE", "ru-RU"}));
    // "Deutsch", "English", then the lower-case "español", the identifier "xx-YY", then Cyrillic.
    EXPECT_EQ(identifiers(sorted), (std::vector<std::string>{"de-DE", "en-US", "es-ES", "xx-YY", "ru-RU"}));
}

TEST(CaptionLocales, PreferredLanguagesComeFromTheEnvironment) {
    // An empty optional marks a variable that was not set, which differs from one set to an empty
    // string when the values are put back.
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved;
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        // The value is copied into a string at once, because the pointer from getenv may become
        // invalid when setenv changes the variable.
        const char* v = std::getenv(name);
        saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
    ::setenv("LANGUAGE", "de_CH:en_GB", 1);
    ::setenv("LC_ALL", "C", 1);
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "fr_FR.UTF-8", 1);
    // LANGUAGE contributes its colon-separated list in order, "C" names no language and is
    // skipped, and LANG still adds fr-FR at the end.
    const auto preferred = Locale::preferredLanguages();
    // Restored before the check below, so later tests in this process see the environment as it
    // was, whatever the outcome here.
    for (const auto& s : saved) {
        s.value ? ::setenv(s.name, s.value->c_str(), 1) : ::unsetenv(s.name);
    }
    EXPECT_EQ(identifiers(preferred), (std::vector<std::string>{"de-CH", "en-GB", "fr-FR"}));
}

TEST(CaptionErrors, CompareByKindAndDetail) {
    // The tests of failing transcriptions compare whole errors, so equality has to cover the
    // detail as well as the kind.
    EXPECT_EQ(Error(Error::Kind::failed, "x"), Error(Error::Kind::failed, "x"));
    EXPECT_FALSE(Error(Error::Kind::failed, "x") == Error(Error::Kind::failed, "y"));
    EXPECT_FALSE(Error(Error::Kind::permissionDenied) == Error(Error::Kind::noAudioTrack));
}

// The line each kind shows: its name, then the language or the recogniser's words.
TEST(CaptionErrors, EachKindReadsAsOneLine) {
    const std::pair<Error, const char*> lines[] = {
        {Error(Error::Kind::onDeviceUnavailable, "Deutsch (Deutschland)"),
         "onDeviceUnavailable: Deutsch (Deutschland)"},
        {Error(Error::Kind::failed, "the recogniser could not process the audio"),
         "failed: the recogniser could not process the audio"},
        {Error(Error::Kind::permissionDenied), "permissionDenied"},
        {Error(Error::Kind::recognizerUnavailable), "recognizerUnavailable"},
        {Error(Error::Kind::noAudioTrack), "noAudioTrack"},
    };
    // Collects the kinds seen in the table, so a kind added to the enumeration without a row here
    // makes the final count differ.
    std::set<Error::Kind> kinds;
    for (const auto& [error, line] : lines) {
        EXPECT_STREQ(error.what(), line);
        kinds.insert(error.kind());
    }
    EXPECT_EQ(kinds.size(), allCases<Error::Kind>().size()) << "a kind without its line";
}

TEST(TranscriptionAudioSamples, ConvertToSixteenBitsWithNonFiniteAsSilence) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const std::vector<float> in{0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.5f, -7.0f, nan, infinity, -infinity};
    // The 42 already in the buffer must survive, as append adds to the end and does not replace.
    std::vector<std::int16_t> out{42};
    TranscriptionAudio::append(out, in);
    // Finite values are limited to the range -1 to 1 first, so 1.5 gives 32767 and -7 gives
    // -32767; the range is symmetric and -32768 does not occur. Infinities are not limited like
    // this but become 0, the same as NaN.
    EXPECT_EQ(out, (std::vector<std::int16_t>{42, 0, 16384, -16384, 32767, -32767, 32767, -32767, 0, 0, 0}));
}

// Ten minutes at the recogniser's rate in the runs the reader hands out (1024 samples at 48 kHz
// become about 341): the buffer moves a few dozen times, not once per run, so reading a long take
// copies each sample a bounded number of times.
TEST(TranscriptionAudioSamples, GrowingByRunsCopiesLinearly) {
    // At 16 kHz this is 9.6 million samples, or about 28,000 runs of 341.
    const std::size_t total = 10 * 60 * SphinxDecoder::sampleRate;
    const std::vector<float> run(341, 0.25f);
    std::vector<std::int16_t> samples;
    std::size_t moves = 0;
    std::size_t copied = 0;
    const std::int16_t* data = samples.data();
    while (samples.size() < total) {
        const std::size_t before = samples.size();
        TranscriptionAudio::append(samples, run);
        // A changed data pointer means the vector moved to a larger block, and the samples it held
        // before the call were copied. Doubling the capacity needs about 16 moves here, while
        // reserving just enough for each run could move the buffer thousands of times.
        if (samples.data() != data) {
            ++moves;
            copied += before;
            data = samples.data();
        }
    }
    EXPECT_LE(moves, 32u);
    EXPECT_LE(copied, 2 * samples.size());
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 8192; }));
}

// A model folder of our own: the system's US English model linked in, and a German folder
// that lacks its acoustic model and language model.
class ModelRoot : public ::testing::Test {
protected:
    // Runs before each test, so each has a folder of its own. If the system model is not
    // installed, the fatal check here keeps the test body from running.
    void SetUp() override {
        const auto system = SpeechModel::find(SpeechModel::systemRoot(), Locale("en-US"));
        ASSERT_TRUE(system && system->isComplete()) << "the US English speech model is not installed";
        fs::create_directories(dir / "en-us");
        // Links save copying the model, and the names follow the folder: the locale in lower case
        // for the folder, the acoustic model and the language model, and inside the dictionary's
        // file name.
        fs::create_directory_symlink(system->acousticModel, dir / "en-us" / "en-us");
        fs::create_symlink(system->languageModel, dir / "en-us" / "en-us.lm.bin");
        fs::create_symlink(system->dictionary, dir / "en-us" / "cmudict-en-us.dict");
        fs::create_directories(dir / "de-de");
        fs::create_symlink(system->dictionary, dir / "de-de" / "cmudict-de-de.dict");
        fs::create_directories(dir / "empty");
        test::makeVideoOnly(dir / "video.mp4");
        test::makeSpeech(dir / "speech.m4a", {"hello world"});
    }
    test::SpeechDir dir;
};

TEST_F(ModelRoot, OnlyCompleteModelsAreOnTheDevice) {
    // The German folder exists but is incomplete, so it must not be listed.
    EXPECT_EQ(identifiers(CaptionTranscriber::onDeviceLocales(dir.path())),
              std::vector<std::string>{"en-US"});
    // Authorization here depends on the model folder: it is granted with a complete model inside
    // and refused for an empty folder. A folder that does not exist also gives a plain refusal and
    // no exception.
    EXPECT_TRUE(CaptionTranscriber::requestAuthorization(dir.path()));
    EXPECT_FALSE(CaptionTranscriber::requestAuthorization(dir / "empty"));
    EXPECT_FALSE(CaptionTranscriber::isAuthorized(dir / "missing"));
    EXPECT_TRUE(CaptionTranscriber::onDeviceLocales(dir / "empty").empty());
    // With no model at all there is still a default, en-US, so a caller cannot take the default as
    // proof that a model is present.
    EXPECT_EQ(CaptionTranscriber::defaultLocale(dir / "empty").identifier, "en-US");
}

TEST_F(ModelRoot, ChecksComeInTheirOrder) {
    struct Case {
        fs::path root;
        fs::path file;
        std::optional<Locale> locale;
        Error expected;
    };
    // The rows fail in more than one way where they can, so the order of the checks decides the
    // result. The first has neither models nor sound and must report permission; the second has
    // neither sound nor a French model and must report the sound. With good audio, French has no
    // folder, which makes the recogniser unavailable, while German has a folder with parts
    // lacking, which is the on-device error with the language's name.
    const std::vector<Case> cases{
        // Without models, permission is refused before the file is looked at.
        {dir / "empty", dir / "video.mp4", std::nullopt, Error(Error::Kind::permissionDenied)},
        {dir.path(), dir / "video.mp4", Locale("fr-FR"), Error(Error::Kind::noAudioTrack)},
        {dir.path(), dir / "speech.m4a", Locale("fr-FR"), Error(Error::Kind::recognizerUnavailable)},
        {dir.path(), dir / "speech.m4a", Locale("de-DE"),
         Error(Error::Kind::onDeviceUnavailable, "Deutsch (Deutschland)")},
    };
    for (const auto& c : cases) {
        CaptionTranscriber transcriber(c.root);
        try {
            transcriber.transcribe(c.file, c.locale);
            // Reached only when transcribe returns normally. An exception of another type is not
            // caught here, and the test framework reports it as a failure.
            ADD_FAILURE() << "no error for " << c.expected.what();
        } catch (const Error& error) {
            EXPECT_EQ(error, c.expected) << error.what();
        }
    }
    CaptionTranscriber transcriber(dir.path());
    // A file that cannot be opened is a media error, not one of the transcription kinds, so
    // callers have to handle both types.
    EXPECT_THROW(transcriber.transcribe(dir / "missing.m4a"), MediaError);
}

TEST(SphinxTokens, SilenceSentenceMarksAndFillersAreDropped) {
    const auto model = SpeechModel::find(SpeechModel::systemRoot(), Locale("en-US"));
    ASSERT_TRUE(model && model->isComplete());
    const SphinxDecoder decoder(*model);
    const std::vector<std::pair<const char*, const char*>> cases{
        {"<s>", ""},         {"</s>", ""},       {"<sil>", ""},  {"[NOISE]", ""},  {"++UM++", ""},
        {"read(2)", "read"}, {"hello", "hello"}, {"(2)", "(2)"}, {"a(b)", "a(b)"},
    };
    // Markers for silence, sentence ends and noises become empty text. A number in brackets after
    // a word is cut off, so "read(2)" gives "read", but "(2)" has no word before it and "a(b)" no
    // number inside, so both stay as they are.
    for (const auto& [token, expected] : cases) {
        EXPECT_EQ(decoder.cleanToken(token), expected) << token;
    }
}

TEST(CaptionTranscription, RecognisesSpeechInOrderWithinItsSpan) {
    test::SpeechDir dir;
    const std::vector<std::string> sentences{
        "the quick brown fox jumps over the lazy dog",
        "we are going to open the settings and change the background color",
        "this recording shows how to export a video",
    };
    const double length = test::makeSpeech(dir / "voice.m4a", sentences, 1.0);
    CaptionTranscriber transcriber;
    const auto words = transcriber.transcribe(dir / "voice.m4a", Locale("en-US"));
    ASSERT_FALSE(words.empty());
    double previous = 0;
    for (const auto& w : words) {
        EXPECT_FALSE(w.text.empty());
        // A space or one of these signs would mean that a marker or a variant number got through
        // the token cleaning.
        EXPECT_EQ(w.text.find_first_of("<>[]()+ "), std::string::npos) << w.text;
        // Only the starts have to be in order; a word may begin before the previous one has ended.
        EXPECT_GE(w.start, previous) << w.text;
        EXPECT_GT(w.end, w.start) << w.text;
        EXPECT_LE(w.end, length + 0.05) << w.text;
        EXPECT_GE(w.confidence, 0.0);
        EXPECT_LE(w.confidence, 1.0);
        previous = w.start;
    }
    // Most words of the sentences are found, in their order.
    std::vector<std::string> spoken;
    for (const auto& s : sentences) {
        std::size_t begin = 0;
        while (begin < s.size()) {
            // After the last space find returns npos, which min turns into the text's length;
            // begin then passes the end and the loop stops.
            const std::size_t end = std::min(s.find(' ', begin), s.size());
            spoken.push_back(s.substr(begin, end - begin));
            begin = end + 1;
        }
    }
    std::size_t found = 0;
    // The search goes on behind the last match, so words count only in spoken order. A word that
    // is not found leaves the cursor where it was, and one miss does not spoil the rest.
    std::size_t cursor = 0;
    for (const auto& w : spoken) {
        for (std::size_t i = cursor; i < words.size(); ++i) {
            if (lowered(words[i].text) == w) {
                ++found;
                cursor = i + 1;
                break;
            }
        }
    }
    // Integer form of at least 70 percent. The sentences have 9 + 12 + 8 = 29 words, so 21 matches
    // pass (210 against 203) and 20 do not.
    EXPECT_GE(found * 10, spoken.size() * 7) << found << " of " << spoken.size();
}

// Phrases between silences of known lengths, the first after a silence of its own: each phrase's
// first word must start where its sound starts and its last word end where its sound ends. The
// file is long enough to be recognised in several pieces, which are cut in those silences.
TEST(CaptionTranscription, WordTimesAreTimesInTheFile) {
    test::SpeechDir dir;
    // The silences differ in length, so dropping one or mixing them up moves the later words by an
    // amount the checks notice.
    const std::vector<test::SpokenPiece> pieces{
        {"the quick brown fox jumps over the lazy dog", 1.3},
        {"we are going to open the settings", 0.4},
        {"this recording shows how to export a video", 2.5},
        {"change the background color", 0.9},
        {"show me how the zoom follows every click on the screen", 3.2},
        {"select the button", 1.6},
        {"make a new project", 0.7},
        {"first we open the settings and pick a background color", 2.0},
    };
    // One span of start and end per phrase, in the order of the pieces, which the loop below
    // relies on when it uses one index for both.
    const auto spans = test::makeTimedSpeech(dir / "timed.m4a", pieces, 1.0);
    CaptionTranscriber transcriber;
    const auto words = transcriber.transcribe(dir / "timed.m4a", Locale("en-US"));

    // The word of that text whose time (start or end) is closest to `expected`.
    const auto nearest = [&](const std::string& text, double expected, bool atEnd) {
        // Words such as "the" or "color" occur in several phrases, so a match by text alone could
        // pick the wrong one. The result stays empty when the word was not recognised anywhere.
        std::optional<double> best;
        for (const auto& w : words) {
            const double t = atEnd ? w.end : w.start;
            if (lowered(w.text) == text && (!best || std::abs(t - expected) < std::abs(*best - expected))) {
                best = t;
            }
        }
        return best;
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string& text = pieces[i].text;
        const std::string first = text.substr(0, text.find(' '));
        const std::string last = text.substr(text.rfind(' ') + 1);
        const auto start = nearest(first, spans[i].start, false);
        const auto end = nearest(last, spans[i].end, true);
        ASSERT_TRUE(start && end) << "\"" << first << "\" or \"" << last << "\" not recognised";
        // The tolerance of 0.1 s is a quarter of the shortest silence listed, 0.4 s, so a time
        // shifted by a whole silence cannot pass.
        EXPECT_NEAR(*start, spans[i].start, 0.1) << first;
        EXPECT_NEAR(*end, spans[i].end, 0.1) << last;
    }
}

TEST(CaptionTranscription, StopsBetweenPiecesWhenCancelled) {
    test::SpeechDir dir;
    // Eight sentences make the recording long enough to be split into pieces, as the cancel
    // request is looked at between them.
    std::vector<std::string> sentences(8, "please show me how the zoom follows every click on the screen");
    test::makeSpeech(dir / "long.m4a", sentences, 0.8);
    // Declared before the thread that uses it. Locals are destroyed in reverse order, so the
    // jthread joins first, while the stop source and the folder its condition refers to still
    // exist.
    std::stop_source stop;
    // Once it reads the audio: before the first piece is done.
    const std::jthread canceller =
        test::support::stopWhen(stop, [&] { return test::support::isOpenHere(dir / "long.m4a"); });
    // Cancelling must end in an exception, not in the words found so far. If the request went
    // unnoticed, transcribe would return normally and the check would fail.
    CaptionTranscriber transcriber;
    EXPECT_THROW(transcriber.transcribe(dir / "long.m4a", Locale("en-US"), stop.get_token()),
                 OperationCancelled);
}

} // namespace
} // namespace ostraline
