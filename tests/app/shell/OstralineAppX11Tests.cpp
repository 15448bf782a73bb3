// The menu commands through the keyboard of the test run's X server: each shortcut in the active
// window, the project and recording commands reaching the session, and a real recording started and
// stopped from the menus. They need the window to keep the keyboard focus (and the recording its
// timing), so they run on their own.

#include "app/shell/ShellAppFixture.hpp"
#include "app/shell/ShellTestSupport.hpp"
#include "app/support/AppTestSupport.hpp"
#include "shell/OstralineApp.hpp"
#include "support/Processes.hpp"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace ostraline::test {
namespace {

using Kind = EditorSession::Phase::Kind;

TEST(OstralineAppX11, StartAndStopRecordingFromTheMenusMakeANewProject) {
    TempDir directory;
    // The take goes to the temporary directory: this test's own.
    support::ScopedEnvironment tmpdir("TMPDIR", directory.path().string());
    {
        QSettings settings(QString::fromStdString((directory / "settings.ini").string()),
                           QSettings::IniFormat);
        settings.setValue(QString::fromLatin1(OstralineApp::onboardingKey), true);
    }
    PermissionsFixture fixture;
    fixture.probes->states = {State::granted, State::granted, State::granted, State::granted};
    auto sessionPart = std::make_unique<EditorSession>(EditorSession::Options{{"null"}, {}});
    EditorSession& session = *sessionPart;
    OstralineApp app(OstralineApp::Parts{
        std::move(sessionPart), fixture.make(),
        std::make_unique<QSettings>(QString::fromStdString((directory / "settings.ini").string()),
                                    QSettings::IniFormat)});
    app.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.window()));
    app.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app.window()));
    const auto phaseIs = [&](Kind kind) { return session.phase().kind() == kind; };

    session.setLastError(QStringLiteral("An older error."));
    QTest::keyClick(&app.window(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return phaseIs(Kind::recording); }, 20s))
        << session.lastError().value_or("").toStdString();
    EXPECT_EQ(session.lastError(), std::nullopt);
    EXPECT_FALSE(app.commands().startRecording->isEnabled());

    QTest::qWait(1000);
    QTest::keyClick(&app.window(), Qt::Key_Period, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return phaseIs(Kind::editing); }, 30s))
        << session.lastError().value_or("").toStdString();
    ASSERT_TRUE(session.tasks().waitForIdle(30s));
    EXPECT_EQ(session.lastError(), std::nullopt);
    ASSERT_TRUE(session.document());
    EXPECT_TRUE(app.commands().startRecording->isEnabled());
}

TEST(OstralineApp, EachShortcutTriggersItsCommandInTheActiveWindow) {
    TempDir directory;
    const auto file = directory / "settings.ini";
    storeOnboarded(file, true);
    App app(file);
    ASSERT_TRUE(app.launch());
    ASSERT_FALSE(app.app->onboarding().isVisible());
    ASSERT_TRUE(app.activate());
    const OstralineApp::Commands& commands = app.app->commands();

    struct Case {
        QAction* action;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const std::vector<Case> cases = {
        {commands.startRecording, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier},
        {commands.stopRecording, Qt::Key_Period, Qt::ControlModifier},
        {commands.openProject, Qt::Key_O, Qt::ControlModifier},
        {commands.saveProject, Qt::Key_S, Qt::ControlModifier},
        {commands.setCutIn, Qt::Key_I, Qt::NoModifier},
        {commands.setCutOut, Qt::Key_O, Qt::NoModifier},
        {commands.removeSelection, Qt::Key_Backspace, Qt::ControlModifier},
    };
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const Case& c : cases)
        spies.push_back(std::make_unique<QSignalSpy>(c.action, &QAction::triggered));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].action->text().toStdString());
        QTest::keyClick(&app.app->window(), cases[i].key, cases[i].modifiers);
        for (std::size_t j = 0; j < cases.size(); ++j)
            EXPECT_EQ(spies[j]->count(), j <= i ? 1 : 0) << cases[j].action->text().toStdString();
    }
    // The marks copy the playhead, which stands at 0 with nothing open.
    EXPECT_EQ(app.session->selectionStart(), 0.0);
    EXPECT_EQ(app.session->selectionEnd(), 0.0);
    EXPECT_TRUE(app.session->settle());
    // Only opening asks for a location: saving without a document does nothing.
    ASSERT_EQ(app.session->chooser.requests().size(), 1u);
    EXPECT_EQ(app.session->chooser.requests()[0].kind, FileRequest::Kind::openProject);
}

// "Remove Selection" cuts between the marks, "Save Project…" writes the package where the dialog
// says, and a launch given that package's manifest opens it; "Open Project…" asks for a folder.
TEST(OstralineApp, TheProjectCommandsAndTheLaunchFolderReachTheSession) {
    TempDir directory;
    const auto file = directory / "settings.ini";
    storeOnboarded(file, true);
    const auto movie = directory / "take.mov";
    ASSERT_TRUE(makeMovie(movie, {.seconds = 3}));
    const auto package = directory / "Demo.ostraline";
    {
        App app(file);
        ASSERT_TRUE(app.launch());
        ASSERT_TRUE(app.activate());
        app.session->adoptDocument(documentFor(movie, 3.0, {}));
        ASSERT_TRUE(app.session->settle());
        app.session->setSelectionStart(0.5);
        app.session->setSelectionEnd(1.5);
        QTest::keyClick(&app.app->window(), Qt::Key_Backspace, Qt::ControlModifier);
        ASSERT_EQ(app.session->manualCuts().size(), 1u);
        EXPECT_NEAR(app.session->manualCuts()[0].start, 0.5, 1e-9);
        EXPECT_NEAR(app.session->manualCuts()[0].end, 1.5, 1e-9);
        EXPECT_EQ(app.session->selectionStart(), std::nullopt);

        app.session->chooser.answer(package);
        QTest::keyClick(&app.app->window(), Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(app.session->settle());
        EXPECT_EQ(app.session->lastError(), std::nullopt);
        EXPECT_EQ(app.session->packageURL(), Url::fromFilePath(package));
    }

    App app(file);
    app.app->openAtLaunch(
        OstralineApp::projectFolderForArgument(QString::fromStdString((package / "Document.json").string())));
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.session->settle());
    EXPECT_EQ(app.session->lastError(), std::nullopt);
    EXPECT_EQ(app.session->packageURL(), Url::fromFilePath(package));
    ASSERT_TRUE(app.session->document());
    EXPECT_EQ(app.session->manualCuts().size(), 1u);
    EXPECT_EQ(app.session->phase().kind(), Kind::editing);
    // The dialog is not asked for the launch folder, only by the command.
    EXPECT_TRUE(app.session->chooser.requests().empty());
    ASSERT_TRUE(app.activate());
    QTest::keyClick(&app.app->window(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(app.session->chooser.requests().size(), 1u);
    EXPECT_EQ(app.session->chooser.requests()[0].kind, FileRequest::Kind::openProject);
}

// The recording commands reach the session: "Stop Recording" with nothing recorded says so; "Start
// Recording" clears the old error line and starts, which on a display that is not there fails with
// its own sentence. Both end idle.
TEST(OstralineApp, TheRecordingCommandsCallTheSession) {
    TempDir directory;
    const auto file = directory / "settings.ini";
    storeOnboarded(file, true);
    App app(file);
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.activate());

    app.session->setLastError(QStringLiteral("An older error."));
    QTest::keyClick(&app.app->window(), Qt::Key_Period, Qt::ControlModifier);
    ASSERT_TRUE(app.session->settle());
    EXPECT_EQ(app.session->lastError(), QStringLiteral("Not recording."));
    EXPECT_EQ(app.session->phase().kind(), Kind::idle);

    std::vector<std::optional<QString>> errors;
    QObject::connect(app.session, &EditorSession::lastErrorChanged, app.session,
                     [&] { errors.push_back(app.session->lastError()); });
    QTest::keyClick(&app.app->window(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    // Cleared at once, before the start is even tried.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), std::nullopt);
    ASSERT_TRUE(app.session->settle());
    EXPECT_EQ(app.session->lastError(), QStringLiteral("No display available to capture."));
    EXPECT_EQ(app.session->phase().kind(), Kind::idle);
}

TEST(OstralineApp, StartRecordingIsDisabledWhileRecordingOrExporting) {
    TempDir directory;
    const auto file = directory / "settings.ini";
    storeOnboarded(file, true);
    App app(file);
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.activate());
    const OstralineApp::Commands& commands = app.app->commands();
    QSignalSpy started(commands.startRecording, &QAction::triggered);
    QSignalSpy stopped(commands.stopRecording, &QAction::triggered);

    struct Case {
        EditorSession::Phase phase;
        bool startEnabled;
    };
    const std::vector<Case> cases = {
        {EditorSession::Phase::recording(), false}, {EditorSession::Phase::exporting(0.4), false},
        {EditorSession::Phase::editing(), true},    {EditorSession::Phase::exporting(0), false},
        {EditorSession::Phase::idle(), true},
    };
    int expectedStarts = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        app.session->setPhase(cases[i].phase);
        EXPECT_EQ(commands.startRecording->isEnabled(), cases[i].startEnabled);
        app.session->setLastError(QStringLiteral("An older error."));
        QTest::keyClick(&app.app->window(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
        if (cases[i].startEnabled) ++expectedStarts;
        EXPECT_EQ(started.count(), expectedStarts);
        // A start that was not made leaves the error line alone.
        if (!cases[i].startEnabled) {
            EXPECT_EQ(app.session->lastError(), QStringLiteral("An older error."));
        }
        // Every other command stays enabled in every phase.
        for (QAction* action :
             {commands.stopRecording, commands.openProject, commands.saveProject, commands.setCutIn,
              commands.setCutOut, commands.removeSelection, commands.permissions})
            EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
        QTest::keyClick(&app.app->window(), Qt::Key_Period, Qt::ControlModifier);
        EXPECT_EQ(stopped.count(), static_cast<int>(i) + 1);
        // The failed start and stop end idle; the next case sets its own phase.
        ASSERT_TRUE(app.session->settle());
    }
}

TEST(OstralineApp, QuitWorksFromTheOnboardingSheet) {
    TempDir directory;
    App app(directory / "settings.ini");
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(waitUntil([&] { return app.app->onboarding().isVisible(); }, 5s));
    QSignalSpy quits(app.app->commands().quit, &QAction::triggered);
    QApplication::setActiveWindow(&app.app->onboarding());
    QTest::keyClick(&app.app->onboarding(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits.count(), 1);
}

} // namespace
} // namespace ostraline::test
