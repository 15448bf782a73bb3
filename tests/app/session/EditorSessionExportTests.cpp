// Export through the session, with its dialog answered by the test: the presets offered for the
// canvas, a real export of a small recording with its progress, failures, a cancelled dialog, and
// a second export asked for while one runs.

#include "app/support/AppTestSupport.hpp"
#include "media/MediaAsset.hpp"
#include "session/EditorSession.hpp"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace ostraline::test {
namespace {

// The export tests' session, with its file dialogs answered by the given chooser. Answers added to
// the chooser later still reach the session, and the tests read the requests back from the same
// object. The setters made public let a test start from a state without going through the steps
// that lead to it.
class TestSession : public EditorSession {
public:
    explicit TestSession(const ScriptedChooser& chooser)
        : EditorSession(Options{{"null"}, {}}) {
        setFileChooser(chooser.chooser());
    }
    using EditorSession::setDocument;
    using EditorSession::setLastExportURL;
    using EditorSession::setPhase;

    // Allows twice the time of the other session tests, since a real encode may be among the
    // tasks.
    bool settle() { return tasks().waitForIdle(120s); }
};

// Presets are compared by id, in the order given, so a wrong order fails as well as a wrong
// member.
std::vector<std::string> idsOf(const std::vector<ExportPreset>& presets) {
    std::vector<std::string> ids;
    for (const auto& preset : presets)
        ids.push_back(preset.id);
    return ids;
}

// Each canvas shape gets its own session; the two lists must divide the full preset list between
// them without changing its order.
TEST(EditorSessionExport, ThePresetsAreSplitByTheCanvasShapeInMenuOrder) {
    struct Case {
        const char* name;
        std::optional<AspectRatio> canvas; // none: no document
        std::vector<std::string> matching;
    };
    const std::vector<std::string> every = idsOf(ExportPreset::all());
    // Without a document there is no shape to compare with, so every preset counts as matching and
    // none as mismatched. Classic and appStore are the opposite: nothing matches, and the whole
    // list moves to the other side.
    const Case cases[] = {
        {"no document", std::nullopt, every},
        {"widescreen",
         AspectRatio::widescreen,
         {"standard-720p", "youtube-4k", "hevc-alpha", "prores-4444-alpha", "prores-4444"}},
        {"vertical", AspectRatio::vertical, {"app-store-preview", "reels-1080x1920"}},
        {"square", AspectRatio::square, {"square-1080"}},
        {"classic", AspectRatio::classic, {}},
        {"appStore", AspectRatio::appStore, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedChooser chooser;
        TestSession session(chooser);
        if (c.canvas) {
            // No recording exists at this path; the two lists depend on the canvas ratio, so none
            // is needed.
            auto document = documentFor("/nowhere/take.mov", 1.0);
            document.project.canvas.ratio = *c.canvas;
            session.setDocument(std::move(document));
        }
        EXPECT_EQ(idsOf(session.matchingPresets()), c.matching);
        // The rest, in menu order: together every preset once.
        std::vector<std::string> rest;
        for (const auto& id : every)
            if (c.canvas && std::find(c.matching.begin(), c.matching.end(), id) == c.matching.end())
                rest.push_back(id);
        EXPECT_EQ(idsOf(session.mismatchedPresets()), rest);
    }
}

TEST(EditorSessionExport, TheDialogProposesTheProjectNameWithTheContainersExtension) {
    auto project = documentFor("/nowhere/take.mov", 1.0).project;
    // The first three cases use the name a new project has. ProRes and the App Store preview go
    // into a .mov, the 720p preset into an .mp4.
    const std::pair<const ExportPreset*, const char*> cases[] = {
        {&ExportPreset::standard720p(), "Untitled.mp4"},
        {&ExportPreset::prores(), "Untitled.mov"},
        {&ExportPreset::appStorePreview(), "Untitled.mov"},
    };
    for (const auto& [preset, name] : cases)
        EXPECT_EQ(EditorSession::exportFileName(project, *preset), name);
    project.name = "Demo take";
    // Built here to cover the two remaining containers, with a project name that has a space in
    // it, which must survive unchanged.
    const ExportPreset gif("gif", "GIF", {320, 180}, 10, ExportPreset::Container::gif,
                           ExportPreset::Codec::palette);
    const ExportPreset webm("webm", "WebM", {320, 180}, 10, ExportPreset::Container::webm,
                            ExportPreset::Codec::vp9);
    EXPECT_EQ(EditorSession::exportFileName(project, gif), "Demo take.gif");
    EXPECT_EQ(EditorSession::exportFileName(project, webm), "Demo take.webm");
}

// Follows one real export from the dialog to the finished file, with an edit and a second request
// made while it runs.
TEST(EditorSessionExport, AnExportRisesToOneReturnsToEditingAndRefusesASecondMeanwhile) {
    TempDir dir;
    const auto movie = dir / "take.mov";
    ASSERT_TRUE(makeMovie(movie, {.seconds = 2, .fps = 10}));
    const auto destination = dir / "Untitled.mp4";

    // The second answer is there to be left unused: if the second export did ask, it would get a
    // valid destination and the request count would show it.
    ScriptedChooser chooser({destination, dir / "second.mp4"});
    TestSession session(chooser);
    session.adoptDocument(documentFor(movie, 2.0));
    ASSERT_TRUE(session.settle());
    // Playing first makes the pause at the start of the export visible.
    session.playback()->play();
    ASSERT_TRUE(session.playback()->isPlaying());
    session.setLastError(QStringLiteral("An earlier failure."));

    std::vector<EditorSession::Phase> phases;
    // Records a copy of each phase as it is signalled, because progress reports come and go while
    // the test waits.
    QObject::connect(&session, &EditorSession::phaseChanged, [&] { phases.push_back(session.phase()); });
    std::vector<std::optional<QString>> errors;
    QObject::connect(&session, &EditorSession::lastErrorChanged,
                     [&] { errors.push_back(session.lastError()); });

    session.exportPreset(ExportPreset::standard720p());
    EXPECT_FALSE(session.playback()->isPlaying());
    ASSERT_EQ(chooser.requests().size(), 1u);
    EXPECT_EQ(chooser.requests()[0].kind, FileRequest::Kind::exportDestination);
    EXPECT_EQ(chooser.requests()[0].proposedName, "Untitled.mp4");
    // The scripted dialog answers at once, so the session is already exporting when exportPreset()
    // returns, still at progress 0.
    EXPECT_EQ(session.phase().kind(), EditorSession::Phase::Kind::exporting);
    EXPECT_EQ(session.phase().progress(), 0);
    EXPECT_FALSE(session.lastError());

    // While it runs: edits reach the session's document only, and another export is refused
    // without a dialog and without touching the phase.
    session.editProject([](Project& project) { project.manualCuts.push_back(Span(Uuid(), 0.0, 1.5)); });
    // The test does not wait between this count and the next, so a difference would come from the
    // refused call.
    const std::size_t phasesBefore = phases.size();
    session.exportPreset(ExportPreset::standard720p());
    EXPECT_EQ(chooser.requests().size(), 1u);
    EXPECT_EQ(phases.size(), phasesBefore);

    // Waits for the phase first, since that marks the end of the export, and then for whatever
    // tasks are left.
    ASSERT_TRUE(
        waitUntil([&] { return session.phase().kind() == EditorSession::Phase::Kind::editing; }, 120s));
    ASSERT_TRUE(session.settle());
    EXPECT_FALSE(session.lastError()) << session.lastError()->toStdString();
    EXPECT_EQ(session.lastExportURL(), Url::fromFilePath(destination));
    // One change only: the earlier failure is cleared when the export starts, and nothing is
    // reported after that.
    EXPECT_EQ(errors, (std::vector<std::optional<QString>>{std::nullopt}));

    // exporting 0, the reports rising to 1, then editing once, at the end.
    ASSERT_GE(phases.size(), 3u);
    EXPECT_EQ(phases.back().kind(), EditorSession::Phase::Kind::editing);
    double previous = 0;
    // Leaves out the last entry, the return to editing. Progress may repeat a value but must not
    // fall.
    for (std::size_t i = 0; i + 1 < phases.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(phases[i].kind(), EditorSession::Phase::Kind::exporting);
        EXPECT_GE(phases[i].progress(), previous);
        previous = phases[i].progress();
    }
    // The entry just before editing: the full 1.0 is shown before the phase ends.
    EXPECT_EQ(phases[phases.size() - 2].progress(), 1.0);
    // 60 frames at the preset's 30 per second, reported one by one (and at the start).
    EXPECT_GE(phases.size(), 60u);

    // The movie is the document as it was when the export started: the whole two seconds.
    const MediaAsset exported = MediaAsset::open(destination);
    EXPECT_EQ(exported.videoTracks().size(), 1u);
    // Had the edit reached the running export, the movie would last 2.0 - 1.5 = 0.5 seconds, far
    // outside the tolerance.
    EXPECT_NEAR(exported.duration().seconds(), 2.0, 0.1);
}

// Each case fails after a destination has been chosen. The session has to come back to editing
// with a message, the earlier export's URL and no file at the destination.
TEST(EditorSessionExport, AFailedExportShowsTheErrorAndKeepsThePreviousURL) {
    TempDir dir;
    const auto movie = dir / "take.mov";
    ASSERT_TRUE(makeMovie(movie, {.seconds = 1, .fps = 10}));
    const Url previous = Url::fromFilePath(dir / "earlier.mp4");

    struct Case {
        const char* name;
        const ExportPreset* preset;
        std::filesystem::path destination;
        bool recordingGone;
        // Only the beginning of the message is compared; the whole text is printed when it does
        // not fit.
        std::string errorStart;
    };
    const Case cases[] = {
        {"a folder that is not there", &ExportPreset::standard720p(), dir / "missing" / "out.mp4", false,
         "writerFailed"},
        {"a codec this machine cannot write", &ExportPreset::hevcAlpha(), dir / "alpha.mov", false,
         "writerFailed"},
        {"the recording is gone", &ExportPreset::standard720p(), dir / "gone.mp4", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedChooser chooser({c.destination});
        TestSession session(chooser);
        // Nothing creates gone.mov, so that document names a recording that cannot be opened.
        auto document = documentFor(c.recordingGone ? dir / "gone.mov" : movie, 1.0);
        session.setDocument(std::move(document));
        session.setLastExportURL(previous);
        // A failure found at once can end the export before exportPreset() returns: follow the
        // phases instead of sampling one.
        std::vector<EditorSession::Phase::Kind> phases;
        const auto followed = QObject::connect(&session, &EditorSession::phaseChanged,
                                               [&] { phases.push_back(session.phase().kind()); });
        session.exportPreset(*c.preset);
        ASSERT_TRUE(session.settle());
        // Stops recording here, so the phases checked below belong to the failed export and not to
        // the second one.
        QObject::disconnect(followed);
        ASSERT_FALSE(phases.empty());
        // The export did start and then failed; a refusal before the start would leave no
        // exporting phase.
        EXPECT_EQ(phases.front(), EditorSession::Phase::Kind::exporting);
        EXPECT_EQ(session.phase().kind(), EditorSession::Phase::Kind::editing);
        EXPECT_EQ(session.lastExportURL(), previous);
        ASSERT_TRUE(session.lastError());
        EXPECT_FALSE(session.lastError()->isEmpty());
        EXPECT_TRUE(session.lastError()->startsWith(QString::fromStdString(c.errorStart)))
            << session.lastError()->toStdString();
        // A failed export must not leave a partial movie behind either.
        EXPECT_FALSE(std::filesystem::exists(c.destination));

        // A later export runs: the refusal was only for the one that ran.
        chooser.answer(std::nullopt);
        // This dialog is cancelled, so nothing is written. The second request alone shows that the
        // session accepts exports again after a failure.
        session.exportPreset(*c.preset);
        EXPECT_EQ(chooser.requests().size(), 2u);
    }
}

TEST(EditorSessionExport, ACancelledDialogOrNoDocumentLeavesAllButThePause) {
    TempDir dir;
    const auto movie = dir / "take.mov";
    ASSERT_TRUE(makeMovie(movie, {.seconds = 1, .fps = 10}));

    ScriptedChooser chooser({std::nullopt});
    TestSession session(chooser);
    // There is no document yet, so this call must return before the dialog. The scripted cancel is
    // still unused and answers the export further down.
    session.exportPreset(ExportPreset::standard720p());
    EXPECT_TRUE(chooser.requests().empty());
    EXPECT_EQ(session.phase().kind(), EditorSession::Phase::Kind::idle);

    session.adoptDocument(documentFor(movie, 1.0));
    ASSERT_TRUE(session.settle());
    session.playback()->play();
    session.setLastError(QStringLiteral("An earlier failure."));
    // Loading changes the phase too, so the spy is created only after it has settled.
    QSignalSpy phaseChanges(&session, &EditorSession::phaseChanged);
    session.exportPreset(ExportPreset::prores());
    EXPECT_EQ(chooser.requests().size(), 1u);
    EXPECT_EQ(chooser.requests()[0].proposedName, "Untitled.mov");
    // Playback pauses before the dialog is answered and does not resume on a cancel. The old error
    // line survives, because it is cleared only once an export really starts.
    EXPECT_FALSE(session.playback()->isPlaying());
    EXPECT_EQ(phaseChanges.count(), 0);
    EXPECT_EQ(session.lastError(), QStringLiteral("An earlier failure."));
    EXPECT_FALSE(session.lastExportURL());
    ASSERT_TRUE(session.settle());
}

} // namespace
} // namespace ostraline::test
