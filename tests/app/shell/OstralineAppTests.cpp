// The application: the launch table that decides whether the onboarding sheet shows, the stored
// preference, the window, the menus with their texts, shortcuts and enabling, and the project
// folder taken from the command line.

#include "app/shell/ShellAppFixture.hpp"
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

// Runs the application over a settings file in a temporary folder and permission probes with
// chosen states, then checks what it shows and stores. The settings file is what one launch hands
// to the next: a test fills it beforehand or lets the continue button write it, and then builds an
// App on the same path. Whether the sheet appears is decided by the launch, not by construction,
// and it stays away only when the stored value is true and screen recording is granted. The tests
// of the window, the menus and the command line need no launch.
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
        // A new folder for each case, so that the absent key in the first two is truly absent and
        // no case sees what another stored.
        TempDir directory;
        const auto file = directory / "settings.ini";
        // The value has to be in the file before the App is built, since hasOnboarded is checked
        // before the launch.
        if (c.stored) storeOnboarded(file, *c.stored);
        App app(file, {c.screenRecording, State::granted, State::granted, State::granted});
        // An absent key reads the same as a stored false.
        EXPECT_EQ(app.app->hasOnboarded(), c.stored.value_or(false));
        EXPECT_FALSE(app.app->showingOnboarding());
        ASSERT_TRUE(app.launch());
        EXPECT_EQ(app.app->showingOnboarding(), c.shown);
        EXPECT_EQ(app.app->onboarding().isVisible(), c.shown);
        if (c.shown) {
            EXPECT_TRUE(app.app->onboarding().isModal());
            // Window modal with the main window as parent: the sheet blocks that window and not
            // the whole application.
            EXPECT_EQ(app.app->onboarding().windowModality(), Qt::WindowModal);
            EXPECT_EQ(app.app->onboarding().parentWidget(), &app.app->window());
        }
    }
}

TEST(OstralineApp, ContinueStoresThePreferenceWhateverIsGrantedAndHidesTheSheet) {
    TempDir directory;
    const auto file = directory / "settings.ini";
    {
        // The block ends this App before the file is read below; QSettings may hold a change back
        // for a while, but writes it at the latest when it is destroyed.
        App app(file, {State::notAsked, State::notAsked, State::notAsked, State::notAsked});
        ASSERT_TRUE(app.launch());
        ASSERT_TRUE(app.app->onboarding().isVisible());
        // The spy is attached after the launch, so the single signal it counts comes from the
        // click.
        QSignalSpy onboarded(app.app.get(), &OstralineApp::hasOnboardedChanged);
        auto* button = app.app->onboarding().findChild<QPushButton*>(QStringLiteral("continue"));
        ASSERT_EQ(button->text(), QStringLiteral("Continue Anyway"));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(app.app->hasOnboarded());
        EXPECT_EQ(onboarded.count(), 1);
        EXPECT_FALSE(app.app->showingOnboarding());
        EXPECT_FALSE(app.app->onboarding().isVisible());
    }
    // Read through a separate QSettings object, so this checks the file and the key's name, not
    // the application's own memory.
    QSettings stored(QString::fromStdString(file.string()), QSettings::IniFormat);
    EXPECT_TRUE(stored.value(QStringLiteral("hasCompletedOnboarding")).toBool());

    // The next launch with screen recording there shows nothing.
    App next(file);
    // The value comes from the click in the first App; nothing else has written to this file.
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

    // Index 2 is the microphone. It changes after the launch, so the sheet can show it as denied
    // only if the command has the states read again.
    app.fixture.probes->states[2] = State::denied;
    app.app->commands().permissions->trigger();
    EXPECT_TRUE(app.app->showingOnboarding());
    EXPECT_TRUE(app.app->onboarding().isVisible());
    EXPECT_EQ(app.app->permissions().microphone(), State::denied);
    auto* openSettings = app.app->onboarding()
                             .findChild<QWidget*>(QStringLiteral("row-microphone"))
                             ->findChild<QPushButton*>(QStringLiteral("openSettings"));
    // Denied offers "Open Settings" in the row, so the fresh state has reached the widgets and not
    // just the model.
    EXPECT_TRUE(openSettings->isVisibleTo(&app.app->onboarding()));
}

TEST(OstralineApp, TheWindowHoldsTheEditorViewBelowTheEditorToolbar) {
    TempDir directory;
    App app(directory / "settings.ini");
    MainWindow& window = app.app->window();
    EXPECT_EQ(window.minimumSize(), QSize(1120, 760));
    ASSERT_NE(window.toolbar(), nullptr);
    EXPECT_FALSE(window.toolbar()->isMovable());
    // qobject_cast gives null for a widget of another class, so this checks the type as well as
    // the presence.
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
    // A QPointer becomes null when its object is destroyed, so the check below can see that the
    // old content is gone without touching freed memory.
    QPointer<QWidget> replaced(content);
    window.setToolbarContent(new QWidget);
    // Objects released with deleteLater are destroyed only when their event is delivered. No event
    // loop runs here, so those events are sent by hand; without this the old content could still
    // be there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(replaced.isNull());
}

TEST(OstralineApp, TheMenusHoldTheCommandsInOrderWithTheirShortcuts) {
    TempDir directory;
    App app(directory / "settings.ini");
    const QList<QAction*> menus = app.app->window().menuBar()->actions();
    // An assertion and not an expectation, because the checks below index both menus.
    ASSERT_EQ(menus.size(), 2);
    struct Entry {
        const char* text; // empty: a separator
        QKeySequence shortcut;
    };
    // Flattens a menu to pairs of text and shortcut, with an empty text for a separator, so that
    // one comparison covers order, grouping, texts and keys.
    const auto entriesOf = [](QMenu* menu) {
        std::vector<std::pair<QString, QKeySequence>> entries;
        for (QAction* action : menu->actions())
            entries.emplace_back(action->isSeparator() ? QString() : action->text(), action->shortcut());
        return entries;
    };
    const auto expected = [](std::vector<Entry> entries) {
        std::vector<std::pair<QString, QKeySequence>> list;
        // The texts hold characters such as "…" that take several bytes, so they are decoded as
        // UTF-8 like the source.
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
    // An empty key sequence in the expected list is checked too: these two commands must have no
    // shortcut.
    EXPECT_EQ(entriesOf(menus[1]->menu()), expected({{"About Ostraline", {}}, {"Permissions…", {}}}));
}

// A launch folder that is no project: the window opens as always and the error line says why.
TEST(OstralineApp, ALaunchFolderThatCannotBeReadLeavesTheErrorLine) {
    TempDir directory;
    const auto file = directory / "settings.ini";
    storeOnboarded(file, true);
    App app(file);
    // Named before the launch, as the command line would do it; the folder was never created.
    app.app->openAtLaunch(QString::fromStdString((directory / "Gone.ostraline").string()));
    ASSERT_TRUE(app.launch());
    // Opening goes on in the session's tasks after the launch returns, so the error can be read
    // only once they are idle.
    ASSERT_TRUE(app.session->settle());
    EXPECT_TRUE(app.session->lastError());
    EXPECT_FALSE(app.session->document());
    // The failed opening leaves the session idle, with no document and no phase left half way.
    EXPECT_EQ(app.session->phase().kind(), Kind::idle);
}

TEST(OstralineApp, TheCommandLineNamesAProjectFolderOrItsManifest) {
    TempDir directory;
    const QString root = QString::fromStdString(directory.path().string());
    // Only the folder is made, with no manifest in it. The third case still yields the folder, so
    // a path ending in "Document.json" is recognised by its name and the file need not exist.
    std::filesystem::create_directories(directory / "Demo.ostraline");
    struct Case {
        QString argument;
        QString folder;
    };
    // The table also covers a trailing slash, which is dropped, another file name, which is kept
    // as given, and a relative path, which is made absolute from the current directory.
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
    // The name alone would have this cut back to `root`; that a directory stands at the path is
    // what keeps it whole.
    EXPECT_EQ(OstralineApp::projectFolderForArgument(root + QStringLiteral("/Document.json")),
              root + QStringLiteral("/Document.json"));
}

} // namespace
} // namespace ostraline::test
