// Opening and saving projects through the session, with its dialogs answered by the test: the round
// trip, what a failure or a cancelled dialog leaves, and the window staying live while a large
// package is written.

#include "app/support/AppTestSupport.hpp"
#include "session/EditorSession.hpp"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostraline::test {
namespace {

// The project tests' session, with its open and save dialogs answered by the given chooser.
// setDocument() and setPhase() are made public so that a test can choose the starting state
// itself.
class TestSession : public EditorSession {
public:
    explicit TestSession(const ScriptedChooser& chooser)
        : EditorSession(Options{{"null"}, {}}) {
        setFileChooser(chooser.chooser());
    }
    using EditorSession::setDocument;
    using EditorSession::setPhase;

    bool settle() { return tasks().waitForIdle(60s); }
};

std::vector<InputEvent> clicksAt(std::initializer_list<double> times) {
    std::vector<InputEvent> events;
    for (double t : times) {
        events.push_back({t, InputEvent::Kind::move, {20, 10}});
        events.push_back({t + 0.01, InputEvent::Kind::down, {20, 10}});
    }
    return events;
}

// The project as stored, with the movie's location left out (it moves into the package).
Json storedForm(Project project) {
    // The project came in by value, so the caller's own keeps its URL. Left in, it would make the
    // saved and the opened project differ, as the second points into the package.
    project.source.mediaURL = Url();
    return project.encode();
}

// One session writes the package and a second one opens it, so nothing can carry over except
// through the files.
TEST(EditorSessionProject, SaveThenOpenGivesTheSameDocumentAndRunsTheRefreshSteps) {
    TempDir dir;
    const auto movie = dir / "take.mov";
    // Two tones give two audio tracks, which the opened document is checked for at the end.
    ASSERT_TRUE(makeMovie(movie, {.seconds = 3, .tones = {440, 660}}));
    const auto package = dir / "Demo.ostraline";

    ScriptedChooser chooser({package});
    TestSession saving(chooser);
    saving.adoptDocument(documentFor(movie, 3.0, clicksAt({0.5, 2.0})));
    saving.editProject([](Project& project) {
        project.canvas.inset = 0.12;
        project.manualCuts.push_back(Span(Uuid(), 1.0, 1.5));
    });
    ASSERT_TRUE(saving.settle());
    // Taken while the inset is 0.12. The edit to 0.3 comes after save(), so the comparison after
    // opening fails if that edit slips into the package.
    const Json saved = storedForm(saving.document()->project);

    QSignalSpy busy(&saving, &EditorSession::isSavingChanged);
    saving.save();
    ASSERT_EQ(chooser.requests().size(), 1u);
    EXPECT_EQ(chooser.requests()[0].kind, FileRequest::Kind::saveProject);
    EXPECT_EQ(chooser.requests()[0].proposedName, "Untitled.ostraline");
    // The copy taken when save() was called is what gets written.
    saving.editProject([](Project& project) { project.canvas.inset = 0.3; });
    ASSERT_TRUE(saving.settle());
    EXPECT_FALSE(saving.isSaving());
    // On once and off once.
    EXPECT_EQ(busy.count(), 2);
    EXPECT_FALSE(saving.lastError());
    EXPECT_EQ(saving.packageURL(), Url::fromFilePath(package));
    // Saving changes nothing of the session's document.
    EXPECT_TRUE(saving.document()->telemetryChanged());
    // The later edit is still in the open document: finishing the save does not put the written
    // copy back in its place.
    EXPECT_DOUBLE_EQ(saving.document()->project.canvas.inset, 0.3);

    // Saving again asks again, from the project's name.
    saving.save();
    EXPECT_EQ(chooser.requests().size(), 2u);
    ASSERT_TRUE(saving.settle());

    // Queues the answer for the open dialog; the same chooser serves both sessions, so its request
    // list continues too.
    chooser.answer(package);
    TestSession opening(chooser);
    // The marks, the beat and the error are set before opening, to show at the end that opening
    // leaves them alone.
    opening.setSelectionStart(1.25);
    const Uuid selected;
    opening.setSelectedBeat(selected);
    opening.setLastError(QStringLiteral("An earlier failure."));
    // Each signal adds its name, so the comparison below checks both the order and that each comes
    // exactly once.
    std::vector<std::string> order;
    QObject::connect(&opening, &EditorSession::documentChanged, [&] { order.push_back("document"); });
    QObject::connect(&opening, &EditorSession::packageURLChanged, [&] { order.push_back("packageURL"); });
    QObject::connect(&opening, &EditorSession::cursorSamplerChanged, [&] { order.push_back("cursor"); });
    QObject::connect(&opening, &EditorSession::phaseChanged, [&] { order.push_back("editing"); });
    // A fast read can be done before open() returns, so the busy flag is followed, not sampled.
    std::vector<bool> opened;
    QObject::connect(&opening, &EditorSession::isOpeningChanged,
                     [&] { opened.push_back(opening.isOpening()); });
    opening.open();
    EXPECT_EQ(chooser.requests().back().kind, FileRequest::Kind::openProject);
    ASSERT_TRUE(opening.settle());
    EXPECT_EQ(opened, (std::vector<bool>{true, false}));

    // The document comes first and editing last, so whoever reacts to the phase finds the
    // document, its package URL and the cursor already in place.
    EXPECT_EQ(order, (std::vector<std::string>{"document", "packageURL", "cursor", "editing"}));
    ASSERT_TRUE(opening.document());
    EXPECT_EQ(storedForm(opening.document()->project), saved);
    // The opened project uses the movie inside the package, not the original recording.
    EXPECT_EQ(opening.document()->project.source.mediaURL, Url::fromFilePath(package / "Media" / "take.mov"));
    EXPECT_EQ(opening.document()->telemetry(), clicksAt({0.5, 2.0}));
    // Telemetry just read from the package counts as unchanged, while the session that saved it
    // still reports a change.
    EXPECT_FALSE(opening.document()->telemetryChanged());
    EXPECT_EQ(opening.packageURL(), Url::fromFilePath(package));
    EXPECT_EQ(opening.phase().kind(), EditorSession::Phase::Kind::editing);
    // The refresh steps ran on the opened document: playback plays it without the cut.
    EXPECT_EQ(opening.audioTrackCount(), 2);
    // The waveform has a fixed number of buckets, whatever the length of the recording.
    EXPECT_EQ(opening.waveform().size(), std::size_t(EditorSession::waveformBuckets));
    // Three seconds less the manual cut from 1.0 to 1.5.
    EXPECT_NEAR(opening.playback()->duration(), 2.5, 1e-9);
    EXPECT_TRUE(opening.cursorSampler());
    // Opening leaves the marks, the selected beat and a shown error line alone.
    EXPECT_EQ(opening.selectionStart(), 1.25);
    EXPECT_EQ(opening.selectedBeat(), selected);
    EXPECT_EQ(opening.lastError(), QStringLiteral("An earlier failure."));
}

TEST(EditorSessionProject, AFailedOrCancelledOpenChangesNothingButTheErrorLine) {
    TempDir dir;
    const auto movie = dir / "take.mov";
    ASSERT_TRUE(makeMovie(movie, {.seconds = 1}));
    std::filesystem::create_directories(dir / "Plain folder");
    // A package made by hand, with a format version that is refused. It holds no movie, yet the
    // error expected is the one about the version.
    std::filesystem::create_directories(dir / "Newer.ostraline" / "Media");
    std::ofstream(dir / "Newer.ostraline" / "Document.json")
        << R"({"formatVersion": 4, "mediaRelativePath": "Media/take.mov", "project": {}})";

    struct Case {
        const char* name;
        std::optional<std::filesystem::path> chosen;
        // The whole error line, path included; none for a cancelled dialog, which is not a
        // failure.
        std::optional<QString> error;
    };
    const Case cases[] = {
        {"the dialog cancelled", std::nullopt, std::nullopt},
        {"a folder that is not a package", dir / "Plain folder",
         QString::fromStdString("notAPackage: " + (dir / "Plain folder").string())},
        {"a folder that is not there", dir / "Gone.ostraline",
         QString::fromStdString("notAPackage: " + (dir / "Gone.ostraline").string())},
        {"a package from a newer version", dir / "Newer.ostraline",
         QStringLiteral("unsupportedFormatVersion: 4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedChooser chooser({c.chosen});
        TestSession session(chooser);
        session.adoptDocument(documentFor(movie, 1.0));
        ASSERT_TRUE(session.settle());
        // Adopting leaves the session in editing. Moving it back to idle means that a failed open
        // which wrongly went on to editing would show as a phase change.
        session.setPhase(EditorSession::Phase::idle());
        // The project's id tells whether the same document is still open, even if another had the
        // same content.
        const Uuid open = session.document()->project.id;
        QSignalSpy documentChanges(&session, &EditorSession::documentChanged);
        QSignalSpy phaseChanges(&session, &EditorSession::phaseChanged);

        session.open();
        ASSERT_TRUE(session.settle());
        EXPECT_EQ(session.lastError(), c.error);
        EXPECT_EQ(session.document()->project.id, open);
        EXPECT_EQ(documentChanges.count(), 0);
        EXPECT_EQ(phaseChanges.count(), 0);
        EXPECT_FALSE(session.packageURL());
        EXPECT_FALSE(session.isOpening());
    }
}

TEST(EditorSessionProject, SavingWithoutADocumentCancelledOrOverSomethingElseKeepsThePackageURL) {
    TempDir dir;
    const auto movie = dir / "take.mov";
    ASSERT_TRUE(makeMovie(movie, {.seconds = 1}));
    const auto existing = dir / "Existing.ostraline";
    {
        // Saves a real package first, in a session of its own, for the last case to replace.
        ScriptedChooser chooser({existing});
        TestSession session(chooser);
        session.setDocument(documentFor(movie, 1.0));
        session.save();
        ASSERT_TRUE(session.settle());
        ASSERT_TRUE(std::filesystem::exists(existing / "Document.json"));
    }
    const auto plain = dir / "Plain folder";
    std::filesystem::create_directories(plain);
    // This file must outlive every case: saving over a folder that is not a package must not empty
    // it.
    std::ofstream(plain / "notes.txt") << "keep me";

    struct Case {
        const char* name;
        bool withDocument;
        std::optional<std::filesystem::path> chosen;
        int dialogs;
        std::optional<QString> error;
        bool saved;
    };
    // The replacing case writes to the package that is read back after the loop. The case without
    // a document has that path scripted too, but must never ask for it.
    const Case cases[] = {
        {"no document: no dialog", false, existing, 0, std::nullopt, false},
        {"the dialog cancelled", true, std::nullopt, 1, std::nullopt, false},
        {"a folder that is not a package", true, plain, 1,
         QString::fromStdString("notAPackage: " + plain.string()), false},
        {"an existing package is replaced", true, existing, 1, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedChooser chooser({c.chosen});
        TestSession session(chooser);
        if (c.withDocument) {
            auto document = documentFor(movie, 1.0);
            document.project.name = "Replacement";
            session.setDocument(std::move(document));
        }
        session.save();
        ASSERT_TRUE(session.settle());
        EXPECT_EQ(static_cast<int>(chooser.requests().size()), c.dialogs);
        EXPECT_EQ(session.lastError(), c.error);
        // The package URL is set only by a save that succeeded; a cancel or a failure leaves it
        // empty.
        EXPECT_EQ(session.packageURL().has_value(), c.saved);
        EXPECT_TRUE(std::filesystem::exists(plain / "notes.txt"));
    }
    // Reads the package from disk and not through a session. The first save used the default name,
    // so this one proves that the content was replaced.
    EXPECT_EQ(OstralineDocument::read(Url::fromFilePath(existing)).project.name, "Replacement");
}

// A movie file of `bytes` bytes that costs nothing to make: a hole the package copies as zeros.
void makeSparseFile(const std::filesystem::path& path, off_t bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A fatal assertion needs a function that returns void, and it ends this helper only, not the
    // test that called it.
    ASSERT_GE(fd, 0);
    // Growing the empty file sets its size without writing any data.
    ASSERT_EQ(::ftruncate(fd, bytes), 0);
    ::close(fd);
}

// Compares the device numbers of the two paths. A path that cannot be examined gives false, so the
// test below is skipped and not run on a guess.
bool onDifferentFileSystems(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev != sb.st_dev;
}

TEST(EditorSessionProject, TheWindowKeepsDrawingWhileALargePackageIsWritten) {
    // The movie is copied (not linked) only into another file system: the package goes to shared
    // memory, the movie stays in the temporary folder.
    TempDir movies;
    // On one file system the movie would be linked, and the save would be over too soon to
    // measure.
    if (!std::filesystem::is_directory("/dev/shm") || !onDifferentFileSystems(movies.path(), "/dev/shm"))
        GTEST_SKIP() << "needs /dev/shm on a file system of its own";
    support::TempDir packages("app", "/dev/shm");
    const auto movie = movies / "take.mov";
    // 512 MiB, enough for the copy to take a measurable time. The content is zeros and no playable
    // movie, but saving only needs the bytes.
    makeSparseFile(movie, off_t(512) << 20);

    ScriptedChooser chooser({packages / "Large.ostraline"});
    TestSession session(chooser);
    session.setDocument(documentFor(movie, 600.0));

    // A 10 ms timer stands in for the preview's redraws.
    QElapsedTimer clock;
    int ticks = 0;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer redraw;
    // Qt's default coarse timer may shift its ticks by some percent to save wakeups, which would
    // blur the gaps measured here.
    redraw.setTimerType(Qt::PreciseTimer);
    redraw.setInterval(10);
    QObject::connect(&redraw, &QTimer::timeout, [&] {
        // Ticks outside the save say nothing about the write and are not counted.
        if (!session.isSaving()) return;
        ++ticks;
        // The time since the last tick, or since the clock started for the first one, so time
        // spent inside save() itself counts as a gap as well.
        longestGap = std::max(longestGap, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
    });
    redraw.start();

    clock.start();
    session.save();
    // The write has to be still running here, or the two calls that follow would not be refused
    // for the reason under test.
    ASSERT_TRUE(session.isSaving());
    // Another save or an open meanwhile is refused without a dialog.
    session.save();
    session.open();
    EXPECT_EQ(chooser.requests().size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return !session.isSaving(); }, 60s));
    const qint64 took = clock.elapsed();
    // Adds the stretch from the last tick to the end. With no ticks at all, the gap is the whole
    // write.
    longestGap = std::max(longestGap, took - lastTick);
    ASSERT_TRUE(session.settle());
    ASSERT_FALSE(session.lastError()) << session.lastError()->toStdString();
    // The full size shows that the copy was complete and the timing covers all of it.
    EXPECT_EQ(std::filesystem::file_size(packages / "Large.ostraline" / "Media" / "take.mov"),
              std::uintmax_t(512) << 20);

    const std::string figures = "writing took " + std::to_string(took) + " ms; " + std::to_string(ticks) +
                                " redraws meanwhile, the longest gap " + std::to_string(longestGap) + " ms";
    // Below 100 ms only a handful of ticks would fit, and the two ratios that follow would mean
    // little.
    ASSERT_GE(took, 100) << "the copy was too quick to tell anything: " << figures;
    // Writing on the GUI thread would give one gap as long as the whole write and no redraws.
    EXPECT_LT(longestGap, took / 2) << figures;
    // A quarter of the ticks a 10 ms timer could deliver: a write of 400 ms has room for 40 and
    // needs 10. The slack is for a busy machine.
    EXPECT_GE(ticks, took / 10 / 4) << figures;
}

} // namespace
} // namespace ostraline::test
