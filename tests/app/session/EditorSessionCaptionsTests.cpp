// Caption generation by the session on speech made at test time, with the speech models installed
// here (and folders of models made for a test): where the cues land, which style they keep, every
// failure's sentence, and the temporary voice file, which no way out leaves behind.

#include "app/session/SessionOperationsSupport.hpp"
#include "captions/CaptionTranscriber.hpp"

#include <QSignalSpy>
#include <memory>

namespace ostraline::test {
namespace {

// Recognised word for word by the US English model.
const std::string spoken = "we are going to open the settings and change the background color";

class CaptionGeneration : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(CaptionTranscriber::systemModelRoot() / "en-us"))
            << "the US English speech model is not installed";
        ASSERT_TRUE(makeSpokenMovie(speech, spoken));
        ASSERT_TRUE(makeMovie(tone, {.seconds = 2, .tones = {440}}));
        ASSERT_TRUE(makeMovie(silent, {.seconds = 2, .tones = {}}));
    }

    std::vector<std::string> voiceFiles() const { return temporary.filesStartingWith("ostraline-voice-"); }

    static std::string textOf(const CaptionTrack& track) {
        std::string text;
        for (const auto& cue : track.cues)
            text += (text.empty() ? "" : " ") + cue.text();
        return text;
    }

    TempDir dir;
    PrivateTemporaryFolder temporary;
    std::filesystem::path speech = dir / "speech.mov";
    std::filesystem::path tone = dir / "tone.mov";
    std::filesystem::path silent = dir / "silent.mov"; // no audio track
};

TEST_F(CaptionGeneration, SpokenWordsBecomeCuesOfAFirstCaptionTrackInTheStandardStyle) {
    OperationsSession session;
    session.adoptDocument(documentFor(speech, 4.5));
    ASSERT_TRUE(session.settle());
    session.setLastError(QStringLiteral("an old error"));
    QSignalSpy transcribing(&session, &EditorSession::isTranscribingChanged);

    session.generateCaptions();
    session.generateCaptions(); // a second press while it runs is ignored
    EXPECT_TRUE(session.isTranscribing());
    EXPECT_FALSE(session.lastError());
    EXPECT_EQ(session.tasks().running(), 1);
    ASSERT_TRUE(session.settle());

    EXPECT_FALSE(session.isTranscribing());
    EXPECT_EQ(transcribing.count(), 2);
    EXPECT_FALSE(session.lastError()) << session.lastError()->toStdString();
    const auto& captions = session.document()->project.captions;
    ASSERT_TRUE(captions);
    EXPECT_EQ(textOf(*captions), spoken);
    EXPECT_TRUE(captions->isEnabled);
    EXPECT_EQ(captions->style, EditorSession::standardCaptionStyle());
    EXPECT_EQ(captions->style.fontName, "SF Pro Rounded");
    // Twelve words in one breath: eight, then four.
    ASSERT_EQ(captions->cues.size(), 2u);
    EXPECT_EQ(captions->cues[0].words.size(), 8u);
    EXPECT_EQ(captions->cues[1].words.size(), 4u);
    EXPECT_TRUE(voiceFiles().empty());
}

TEST_F(CaptionGeneration, ANewRunKeepsTheTracksStyleSwitchesItOnAndReplacesOnlyTheCues) {
    OperationsSession session;
    OstralineDocument document = documentFor(speech, 4.5);
    const CaptionStyle yellowOnTop("DejaVu Sans", 0.07, false, CaptionStyle::Position::top, "#FFFF00",
                                   "#FF0000", 0.2);
    const CaptionTrack::Cue old(Uuid(), {CaptionTrack::Word("hello", 0, 0.5, 1)});
    document.project.captions = CaptionTrack({old}, yellowOnTop, false);
    session.adoptDocument(document);
    session.generateCaptions();
    ASSERT_TRUE(session.settle());
    const auto& captions = session.document()->project.captions;
    ASSERT_TRUE(captions);
    EXPECT_EQ(captions->style, yellowOnTop);
    EXPECT_TRUE(captions->isEnabled);
    EXPECT_EQ(textOf(*captions), spoken);
}

TEST_F(CaptionGeneration, ADocumentOpenedDuringTheTranscriptionIsLeftAlone) {
    OperationsSession session;
    session.adoptDocument(documentFor(speech, 4.5));
    session.generateCaptions();
    OstralineDocument other = documentFor(tone, 2);
    other.project.name = "Other";
    session.adoptDocument(other);
    ASSERT_TRUE(session.settle());
    EXPECT_EQ(session.document()->project.name, "Other");
    EXPECT_FALSE(session.document()->project.captions);
    EXPECT_FALSE(session.isTranscribing());
    EXPECT_FALSE(session.lastError());
    EXPECT_TRUE(voiceFiles().empty());

    // A run for a document no longer open holds up nothing: the open one is captioned.
    session.adoptDocument(documentFor(tone, 2));
    session.generateCaptions();
    session.adoptDocument(documentFor(speech, 4.5));
    const int running = session.tasks().running();
    session.generateCaptions();
    EXPECT_EQ(session.tasks().running(), running + 1);
    ASSERT_TRUE(session.settle());
    EXPECT_FALSE(session.isTranscribing());
    ASSERT_TRUE(session.document()->project.captions);
    EXPECT_EQ(textOf(*session.document()->project.captions), spoken);
}

TEST_F(CaptionGeneration, EveryFailureIsExplainedAndLeavesTheCaptionsAndNoVoiceFile) {
    // Model folders of their own: none at all, a German one (the US English model filed under
    // "de-de") that hears no words in a steady tone, and an incomplete French one.
    TempDir models;
    std::filesystem::create_directories(models / "none");
    std::filesystem::create_directories(models / "german");
    std::filesystem::create_directory_symlink(CaptionTranscriber::systemModelRoot() / "en-us",
                                              models / "german" / "de-de");
    // And a French folder that lacks its files beside a complete model.
    std::filesystem::create_directories(models / "partial" / "fr-fr");
    std::filesystem::create_directory_symlink(CaptionTranscriber::systemModelRoot() / "en-us",
                                              models / "partial" / "en-us");
    const auto broken = dir / "broken.mov";
    std::ofstream(broken) << "not a movie";

    struct Case {
        const char* name;
        std::filesystem::path models; // empty: the system's
        Locale locale;
        std::filesystem::path movie;
        QString error;
    };
    const Case cases[] = {
        {"no speech model installed", models / "none", Locale("en-US"), speech,
         QStringLiteral("Captions need an installed speech model (Debian: pocketsphinx-en-us).")},
        {"no words heard, named in their own language", models / "german", Locale("de-DE"), tone,
         QStringLiteral(
             "No speech recognised in Deutsch (Deutschland). If you were speaking another language, "
             "change it under Captions.")},
        {"a language whose model is incomplete, named in its own language", models / "partial",
         Locale("fr-FR"), speech,
         QStringLiteral("On-device recognition is not installed for français (France). Install a "
                        "PocketSphinx model for that language.")},
        {"a language without a model",
         {},
         Locale("fr-FR"),
         speech,
         QStringLiteral("Speech recognition is unavailable right now.")},
        {"a movie without sound", {}, Locale("en-US"), silent, QStringLiteral("noAudioTracks")},
        {"a file that is no movie", {}, Locale("en-US"), broken, QStringLiteral("failed: ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OperationsSession session(c.models);
        OstralineDocument document = documentFor(c.movie, 2);
        const CaptionTrack::Cue kept(Uuid(), {CaptionTrack::Word("kept", 0, 0.5, 1)});
        document.project.captions = CaptionTrack({kept}, EditorSession::standardCaptionStyle(), false);
        session.adoptDocument(document);
        ASSERT_TRUE(session.settle()); // the preview mix of a movie without sound fails on its own
        session.setCaptionLocale(c.locale);
        session.generateCaptions();
        ASSERT_TRUE(session.settle());
        ASSERT_TRUE(session.lastError());
        EXPECT_TRUE(session.lastError()->startsWith(c.error)) << session.lastError()->toStdString();
        const auto& after = session.document()->project.captions;
        ASSERT_TRUE(after);
        EXPECT_EQ(after->cues, std::vector<CaptionTrack::Cue>{kept});
        EXPECT_FALSE(after->isEnabled);
        EXPECT_FALSE(session.isTranscribing());
        EXPECT_TRUE(voiceFiles().empty());
    }
}

TEST_F(CaptionGeneration, ASessionThatGoesAwayMidwayStopsTheWorkAndLeavesNoVoiceFile) {
    auto session = std::make_unique<OperationsSession>();
    session->adoptDocument(documentFor(speech, 4.5));
    ASSERT_TRUE(session->settle());
    session->generateCaptions();
    ASSERT_TRUE(waitUntil([&] { return !voiceFiles().empty(); }, 20s)) << "the voice is being written";
    spin(300ms); // the voice is written by now, and recognised
    session.reset();
    EXPECT_TRUE(waitUntil([&] { return voiceFiles().empty(); }, 30s)) << voiceFiles().front();
}

} // namespace
} // namespace ostraline::test
