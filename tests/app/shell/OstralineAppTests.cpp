// The application: the launch table that decides whether the onboarding sheet shows, the stored
// preference, the window, the menus with their texts, shortcuts and enabling, and the project
// folder taken from the command line.

#include "app/shell/ShellTestSupport.hpp"
#include "app/support/AppTestSupport.hpp"
#include "editor/EditorToolbar.hpp"
#include "editor/EditorView.hpp"
#include "shell/OstralineApp.hpp"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace ostraline::test {
namespace {

using Kind = EditorSession::Phase::Kind;

// The session with its phase open to the tests and its dialogs answered by `chooser` (cancelled
// unless told otherwise). It records a display that does not exist, so that "Start Recording"
// reaches the capturer and fails at once instead of recording the test run's screen.
class TestSession : public EditorSession {
public:
    TestSession()
        : EditorSession(Options{{"null"}, ":9876"}) {
        setFileChooser(chooser.chooser());
    }
    using EditorSession::setPhase;
    bool settle() { return tasks().waitForIdle(60s); }

    ScriptedChooser chooser;
};

// An application over set probes, a recording launcher and settings in a private file.
struct App {
    explicit App(const std::filesystem::path& settingsFile,
                 States states = {State::granted, State::granted, State::granted, State::granted}) {
        fixture.probes->states = states;
        auto sessionPart = std::make_unique<TestSession>();
        session = sessionPart.get();
        app = std::make_unique<OstralineApp>(
            OstralineApp::Parts{std::move(sessionPart), fixture.make(),
                                std::make_unique<QSettings>(QString::fromStdString(settingsFile.string()),
                                                            QSettings::IniFormat)});
    }

    // Shows the window and lets the launch task run.
    bool launch() {
        app->show();
        if (!QTest::qWaitForWindowExposed(&app->window())) return false;
        return waitUntil([&] { return fixture.probes->asked > 0; }, 5s);
    }
    bool activate() {
        app->window().activateWindow();
        return QTest::qWaitForWindowActive(&app->window());
    }

    PermissionsFixture fixture;
    TestSession* session = nullptr;
    std::unique_ptr<OstralineApp> app;
};

void storeOnboarded(const std::filesystem::path& file, bool onboarded) {
    QSettings settings(QString::fromStdString(file.string()), QSettings::IniFormat);
    settings.setValue(QString::fromLatin1(OstralineApp::onboardingKey), onboarded);
}

TEST(OstralineApp, TheLaunchShowsTheSheetOnTheFirstRunAndWhileScreenRecordingIsMissing) {
    struct Case {
        const char* name;
        std::optional<bool> stored; // none: the key is absent
        State screenRecording;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"first run, screen recording granted", std::nullopt, State::granted, true},
        {"first run, screen recording missing", std::nullopt, State::notAsked, true},
        {"stored false", false, State::granted, true},
        {"onboarded, granted", true, State::granted, false},
        {"onboarded, screen recording gone", true, State::notAsked, true},
        {"onboarded, screen recording refused", true, State::denied, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir directory;
        const auto file = directory / "settings.ini";
        if (c.stored) storeOnboarded(file, *c.stored);
        App app(file, {c.screenRecording, State::granted, State::granted, State::granted});
        EXPECT_EQ(app.app->hasOnboarded(), c.stored.value_or(false));
        EXPECT_FALSE(app.app->showingOnboarding());
        ASSERT_TRUE(app.launch());
        EXPECT_EQ(app.app->showingOnboarding(), c.shown);
        EXPECT_EQ(app.app->onboarding().isVisible(), c.shown);
        if (c.shown) {
            EXPECT_TRUE(app.app->onboarding().isModal());
            EXPECT_EQ(app.app->onboarding().windowModality(), Qt::WindowModal);
            EXPECT_EQ(app.app->onboarding().parentWidget(), &app.app->window());
        }
    }
}

TEST(OstralineApp, ContinueStoresThePreferenceWhateverIsGrantedAndHidesTheSheet) {
    TempDir directory;
    const auto file = directory / "settings.ini";
    {
        App app(file, {State::notAsked, State::notAsked, State::notAsked, State::notAsked});
        ASSERT_TRUE(app.launch());
        ASSERT_TRUE(app.app->onboarding().isVisible());
        QSignalSpy onboarded(app.app.get(), &OstralineApp::hasOnboardedChanged);
        auto* button = app.app->onboarding().findChild<QPushButton*>(QStringLiteral("continue"));
        ASSERT_EQ(button->text(), QStringLiteral("Continue Anyway"));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(app.app->hasOnboarded());
        EXPECT_EQ(onboarded.count(), 1);
        EXPECT_FALSE(app.app->showingOnboarding());
        EXPECT_FALSE(app.app->onboarding().isVisible());
    }
    QSettings stored(QString::fromStdString(file.string()), QSettings::IniFormat);
    EXPECT_TRUE(stored.value(QStringLiteral("hasCompletedOnboarding")).toBool());

    // The next launch with screen recording there shows nothing.
    App next(file);
    ASSERT_TRUE(next.launch());
    EXPECT_FALSE(next.app->onboarding().isVisible());
}

TEST(OstralineApp, PermissionsShowsTheSheetWithFreshStatesEvenWhenNothingIsMissing) {
    TempDir directory;
    const auto file = directory / "settings.ini";
    storeOnboarded(file, true);
    App app(file);
    ASSERT_TRUE(app.launch());
    ASSERT_FALSE(app.app->onboarding().isVisible());

    app.fixture.probes->states[2] = State::denied;
    app.app->commands().permissions->trigger();
    EXPECT_TRUE(app.app->showingOnboarding());
    EXPECT_TRUE(app.app->onboarding().isVisible());
    EXPECT_EQ(app.app->permissions().microphone(), State::denied);
    auto* openSettings = app.app->onboarding()
                             .findChild<QWidget*>(QStringLiteral("row-microphone"))
                             ->findChild<QPushButton*>(QStringLiteral("openSettings"));
    EXPECT_TRUE(openSettings->isVisibleTo(&app.app->onboarding()));
}

TEST(OstralineApp, TheWindowHoldsTheEditorViewBelowTheEditorToolbar) {
    TempDir directory;
    App app(directory / "settings.ini");
    MainWindow& window = app.app->window();
    EXPECT_EQ(window.minimumSize(), QSize(1120, 760));
    ASSERT_NE(window.toolbar(), nullptr);
    EXPECT_FALSE(window.toolbar()->isMovable());
    EXPECT_NE(qobject_cast<EditorView*>(window.editorView()), nullptr);
    EXPECT_NE(qobject_cast<EditorToolbar*>(window.toolbarContent()), nullptr);
    EXPECT_EQ(window.toolbarContent()->parentWidget(), window.toolbar());

    auto* view = new QWidget;
    window.setEditorView(view);
    EXPECT_EQ(window.editorView(), view);
    auto* content = new QWidget;
    window.setToolbarContent(content);
    EXPECT_EQ(window.toolbarContent(), content);
    EXPECT_EQ(content->parentWidget(), window.toolbar());
    QPointer<QWidget> replaced(content);
    window.setToolbarContent(new QWidget);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(replaced.isNull());
}

TEST(OstralineApp, TheMenusHoldTheCommandsInOrderWithTheirShortcuts) {
    TempDir directory;
    App app(directory / "settings.ini");
    const QList<QAction*> menus = app.app->window().menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    struct Entry {
        const char* text; // empty: a separator
        QKeySequence shortcut;
    };
    const auto entriesOf = [](QMenu* menu) {
        std::vector<std::pair<QString, QKeySequence>> entries;
        for (QAction* action : menu->actions())
            entries.emplace_back(action->isSeparator() ? QString() : action->text(), action->shortcut());
        return entries;
    };
    const auto expected = [](std::vector<Entry> entries) {
        std::vector<std::pair<QString, QKeySequence>> list;
        for (const Entry& e : entries)
            list.emplace_back(QString::fromUtf8(e.text), e.shortcut);
        return list;
    };
    EXPECT_EQ(entriesOf(menus[0]->menu()),
              expected({
                  {"Start Recording", QKeySequence(QStringLiteral("Ctrl+Shift+R"))},
                  {"Stop Recording", QKeySequence(QStringLiteral("Ctrl+."))},
                  {"", {}},
                  {"Open Project…", QKeySequence(QStringLiteral("Ctrl+O"))},
                  {"Save Project…", QKeySequence(QStringLiteral("Ctrl+S"))},
                  {"", {}},
                  {"Set Cut In", QKeySequence(QStringLiteral("I"))},
                  {"Set Cut Out", QKeySequence(QStringLiteral("O"))},
                  {"Remove Selection", QKeySequence(QStringLiteral("Ctrl+Backspace"))},
                  {"", {}},
                  {"Quit", QKeySequence(QStringLiteral("Ctrl+Q"))},
              }));
    EXPECT_EQ(entriesOf(menus[1]->menu()), expected({{"About Ostraline", {}}, {"Permissions…", {}}}));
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

// A launch folder that is no project: the window opens as always and the error line says why.
TEST(OstralineApp, ALaunchFolderThatCannotBeReadLeavesTheErrorLine) {
    TempDir directory;
    const auto file = directory / "settings.ini";
    storeOnboarded(file, true);
    App app(file);
    app.app->openAtLaunch(QString::fromStdString((directory / "Gone.ostraline").string()));
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.session->settle());
    EXPECT_TRUE(app.session->lastError());
    EXPECT_FALSE(app.session->document());
    EXPECT_EQ(app.session->phase().kind(), Kind::idle);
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

TEST(OstralineApp, TheCommandLineNamesAProjectFolderOrItsManifest) {
    TempDir directory;
    const QString root = QString::fromStdString(directory.path().string());
    std::filesystem::create_directories(directory / "Demo.ostraline");
    struct Case {
        QString argument;
        QString folder;
    };
    const std::vector<Case> cases = {
        {root + QStringLiteral("/Demo.ostraline"), root + QStringLiteral("/Demo.ostraline")},
        {root + QStringLiteral("/Demo.ostraline/"), root + QStringLiteral("/Demo.ostraline")},
        {root + QStringLiteral("/Demo.ostraline/Document.json"), root + QStringLiteral("/Demo.ostraline")},
        // Not there (yet): taken as named, so that opening it says what is wrong.
        {root + QStringLiteral("/Gone.ostraline/Document.json"), root + QStringLiteral("/Gone.ostraline")},
        {root + QStringLiteral("/Other.ostraline/Notes.json"),
         root + QStringLiteral("/Other.ostraline/Notes.json")},
        {QStringLiteral("Relative.ostraline"),
         QDir::current().absoluteFilePath(QStringLiteral("Relative.ostraline"))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OstralineApp::projectFolderForArgument(c.argument), c.folder) << c.argument.toStdString();

    // A folder that happens to be called "Document.json" is a folder.
    std::filesystem::create_directories(directory / "Document.json");
    EXPECT_EQ(OstralineApp::projectFolderForArgument(root + QStringLiteral("/Document.json")),
              root + QStringLiteral("/Document.json"));
}

} // namespace
} // namespace ostraline::test
