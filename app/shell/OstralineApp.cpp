/*
 * Wires the editor session, the permissions model and the main window into one running program.
 * Construction fills in missing parts, builds the window with its editor, toolbar and onboarding
 * sheet, then creates the menu actions, which need both the window and the sheet. The window's
 * firstShown signal leads to the launch step, which decides about the sheet and then opens a
 * folder if one was given beforehand. Menu actions call into the session, and its phase changes
 * come back to enable or disable the recording action.
 */
#include "shell/OstralineApp.hpp"

#include "editor/EditorToolbar.hpp"
#include "editor/EditorView.hpp"
#include "inspector/Inspector.hpp"
#include "shell/DesktopLauncher.hpp"
#include "shell/Symbols.hpp"
#include "shell/SystemPermissionProbes.hpp"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <utility>

namespace ostraline {

namespace {

// Fills only the null members, so a caller may supply some and leave the rest. The default
// permissions look up the help page from the executable's folder, so the QCoreApplication must
// already exist when they are built.
OstralineApp::Parts completed(OstralineApp::Parts parts) {
    if (!parts.session) parts.session = std::make_unique<EditorSession>();
    if (!parts.permissions)
        parts.permissions = std::make_unique<Permissions>(std::make_unique<SystemPermissionProbes>(),
                                                          std::make_unique<SystemDesktopLauncher>(),
                                                          Permissions::installedHelpPage());
    if (!parts.settings) parts.settings = std::make_unique<QSettings>();
    return parts;
}

} // namespace

OstralineApp::OstralineApp()
    : OstralineApp(Parts{}) {}

OstralineApp::OstralineApp(Parts parts) {
    parts = completed(std::move(parts));
    settings_ = std::move(parts.settings);
    session_ = std::move(parts.session);
    permissions_ = std::move(parts.permissions);
    // A missing key reads as false, which makes launch() treat this as the first run.
    hasOnboarded_ = settings_->value(QString::fromLatin1(onboardingKey), false).toBool();

    window_ = std::make_unique<MainWindow>();
    window_->setWindowIcon(applicationIcon());
    auto* editor = new EditorView(*session_);
    editor->setInspectorFactory([](EditorSession& session) { return new Inspector(session); });
    window_->setEditorView(editor);
    window_->setToolbarContent(new EditorToolbar(*session_));
    onboarding_ = new OnboardingView(
        *permissions_, [this] { continueFromOnboarding(); }, window_.get());
    makeCommands();
    connect(window_.get(), &MainWindow::firstShown, this, &OstralineApp::launch);
    connect(session_.get(), &EditorSession::phaseChanged, this, &OstralineApp::updateCommands);
    // The connection above delivers only later phase changes, so the action's initial state has to
    // be set here.
    updateCommands();
}

// The body runs before any member is destroyed, so the window and its views go while the session
// and permissions they refer to are still alive.
OstralineApp::~OstralineApp() {
    window_.reset();
}

// With /work as the current folder, "Demo/" gives "/work/Demo" and "Demo/Document.json" gives
// "/work/Demo" too. A directory that is itself called Document.json is kept as the folder. The
// file need not exist for its name to be stripped.
QString OstralineApp::projectFolderForArgument(const QString& argument) {
    const QFileInfo info(argument);
    const QString path =
        info.fileName() == u"Document.json" && !info.isDir() ? info.absolutePath() : info.absoluteFilePath();
    return QDir::cleanPath(path);
}

void OstralineApp::makeCommands() {
    QMenuBar* bar = window_->menuBar();
    const auto command = [this](QMenu* menu, const QString& title, const QKeySequence& shortcut,
                                const char* name) {
        QAction* action = menu->addAction(title);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(shortcut);
        return action;
    };

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    commands_.startRecording = command(file, QStringLiteral("Start Recording"),
                                       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), "startRecording");
    commands_.stopRecording = command(file, QStringLiteral("Stop Recording"),
                                      QKeySequence(Qt::CTRL | Qt::Key_Period), "stopRecording");
    file->addSeparator();
    commands_.openProject =
        command(file, QStringLiteral("Open Project…"), QKeySequence(Qt::CTRL | Qt::Key_O), "openProject");
    commands_.saveProject =
        command(file, QStringLiteral("Save Project…"), QKeySequence(Qt::CTRL | Qt::Key_S), "saveProject");
    file->addSeparator();
    commands_.setCutIn = command(file, QStringLiteral("Set Cut In"), QKeySequence(Qt::Key_I), "setCutIn");
    commands_.setCutOut = command(file, QStringLiteral("Set Cut Out"), QKeySequence(Qt::Key_O), "setCutOut");
    commands_.removeSelection = command(file, QStringLiteral("Remove Selection"),
                                        QKeySequence(Qt::CTRL | Qt::Key_Backspace), "removeSelection");
    file->addSeparator();
    commands_.quit = command(file, QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), "quit");
    commands_.quit->setMenuRole(QAction::QuitRole);
    // The sheet blocks the window and its menus while it shows; Ctrl+Q still quits from it.
    onboarding_->addAction(commands_.quit);

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    commands_.about = command(help, QStringLiteral("About Ostraline"), QKeySequence(), "about");
    commands_.about->setMenuRole(QAction::AboutRole);
    commands_.permissions = command(help, QStringLiteral("Permissions…"), QKeySequence(), "permissions");

    // A shortcut of a disabled command does nothing, so "Start Recording" cannot start a second
    // recording or one during an export.
    connect(commands_.startRecording, &QAction::triggered, this, [this] {
        // Clears an error left by an earlier operation, so that one present afterwards does not
        // predate this attempt.
        session_->setLastError(std::nullopt);
        session_->startRecording();
    });
    connect(commands_.stopRecording, &QAction::triggered, session_.get(), &EditorSession::stopRecording);
    connect(commands_.openProject, &QAction::triggered, session_.get(), &EditorSession::open);
    connect(commands_.saveProject, &QAction::triggered, session_.get(), &EditorSession::save);
    connect(commands_.removeSelection, &QAction::triggered, session_.get(), &EditorSession::cutSelection);
    // The playback time is read when the action fires, not when it is connected.
    connect(commands_.setCutIn, &QAction::triggered, this,
            [this] { session_->setSelectionStart(session_->playback()->currentTime()); });
    connect(commands_.setCutOut, &QAction::triggered, this,
            [this] { session_->setSelectionEnd(session_->playback()->currentTime()); });
    // Queued, so the quit runs from the event loop after the handling of the menu or shortcut has
    // returned.
    connect(commands_.quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    connect(commands_.about, &QAction::triggered, this, &OstralineApp::showAbout);
    // Refreshing here keeps the rows current even when the sheet is already showing, in which case
    // setShowingOnboarding() returns early.
    connect(commands_.permissions, &QAction::triggered, this, [this] {
        permissions_->refresh();
        setShowingOnboarding(true);
    });
}

void OstralineApp::updateCommands() {
    const EditorSession::Phase::Kind phase = session_->phase().kind();
    commands_.startRecording->setEnabled(phase != EditorSession::Phase::Kind::recording &&
                                         phase != EditorSession::Phase::Kind::exporting);
}

void OstralineApp::show() {
    window_->show();
}

// The states are notAsked until a refresh, so without it a returning user would get the sheet even
// with screen recording granted. On the first run the sheet appears whatever the states are.
void OstralineApp::launch() {
    permissions_->refresh();
    if (!hasOnboarded_)
        setShowingOnboarding(true);
    else
        setShowingOnboarding(permissions_->screenRecording() != Permissions::State::granted);
    // The exchange empties launchFolder_ as it is read, so a repeated launch would not open the
    // project a second time.
    if (launchFolder_)
        session_->openPackage(
            Url::fromFilePath(QFile::encodeName(*std::exchange(launchFolder_, std::nullopt)).toStdString()));
}

// The flag changes before the sheet does, so code run by showing or hiding it already reads the
// new value. Setting the current value again neither touches the sheet nor emits. open() returns
// at once instead of blocking until the sheet closes.
void OstralineApp::setShowingOnboarding(bool on) {
    if (showingOnboarding_ == on) return;
    showingOnboarding_ = on;
    if (on)
        onboarding_->open();
    else
        onboarding_->hide();
    emit showingOnboardingChanged();
}

// Also runs when the sheet was reopened from the menu: the preference is written again, but
// hasOnboardedChanged is emitted only when the flag turns true. Syncing before hiding writes the
// preference out without waiting for QSettings to do so later.
void OstralineApp::continueFromOnboarding() {
    settings_->setValue(QString::fromLatin1(onboardingKey), true);
    settings_->sync();
    if (!hasOnboarded_) {
        hasOnboarded_ = true;
        emit hasOnboardedChanged();
    }
    setShowingOnboarding(false);
}

void OstralineApp::showAbout() {
    // Allocated on the heap because open() returns immediately; the box deletes itself when
    // closed.
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("About Ostraline"),
                                QStringLiteral("Ostraline %1").arg(QCoreApplication::applicationVersion()),
                                QMessageBox::Ok, window_.get());
    box->setIconPixmap(applicationIcon().pixmap(64, 64));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace ostraline
