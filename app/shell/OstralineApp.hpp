#pragma once
// The application: the one editor session and the permissions model, made once and kept for the
// life of the process; the one window with the editor view and the toolbar; the menu commands;
// the stored preference "hasCompletedOnboarding"; and the launch task, which decides whether the
// onboarding sheet is shown. It does nothing of its own beyond wiring: every command calls an
// operation of the session, its playback engine or the permissions model.
//
// Menus: File ("Start Recording", "Stop Recording", "Open Project…", "Save Project…", "Set Cut In",
// "Set Cut Out", "Remove Selection", "Quit") and Help ("About Ostraline", "Permissions…"). "Start
// Recording" is disabled while recording or exporting; every other command is always enabled.
// Their shortcuts work while the window is active.
//
// GUI thread. Quitting saves nothing.

#include "session/EditorSession.hpp"
#include "shell/MainWindow.hpp"
#include "shell/OnboardingView.hpp"
#include "shell/Permissions.hpp"

#include <QObject>
#include <QSettings>
#include <QString>
#include <memory>
#include <optional>

class QAction;

namespace ostraline {

class OstralineApp : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasOnboarded READ hasOnboarded NOTIFY hasOnboardedChanged)
    Q_PROPERTY(bool showingOnboarding READ showingOnboarding WRITE setShowingOnboarding NOTIFY
                   showingOnboardingChanged)

public:
    // The stored preference: the onboarding sheet's continue button was pressed once.
    static constexpr const char* onboardingKey = "hasCompletedOnboarding";

    // What the application is made of. Left empty, each is the real one: a session on $DISPLAY
    // and the default sound output, permissions asking this desktop, the user's settings of the
    // application (QSettings with the organisation and application names set in main).
    struct Parts {
        std::unique_ptr<EditorSession> session;
        std::unique_ptr<Permissions> permissions;
        std::unique_ptr<QSettings> settings;
    };

    // The menu commands, for the window's menus and for tests.
    struct Commands {
        QAction* startRecording = nullptr;
        QAction* stopRecording = nullptr;
        QAction* openProject = nullptr;
        QAction* saveProject = nullptr;
        QAction* setCutIn = nullptr;
        QAction* setCutOut = nullptr;
        QAction* removeSelection = nullptr;
        QAction* quit = nullptr;
        QAction* about = nullptr;
        QAction* permissions = nullptr;
    };

    OstralineApp();
    explicit OstralineApp(Parts parts);
    ~OstralineApp() override;

    // The folder to open for a command-line argument: the folder itself, or the folder of a
    // "Document.json" named directly; absolute, without a trailing separator.
    static QString projectFolderForArgument(const QString& argument);

    EditorSession& session() { return *session_; }
    Permissions& permissions() { return *permissions_; }
    MainWindow& window() { return *window_; }
    OnboardingView& onboarding() { return *onboarding_; }
    const Commands& commands() const { return commands_; }

    bool hasOnboarded() const { return hasOnboarded_; }
    bool showingOnboarding() const { return showingOnboarding_; }
    void setShowingOnboarding(bool on);

    // Shows the window; the launch task runs once its content is first shown.
    void show();
    // The project folder the launch task opens (named on the command line; see
    // projectFolderForArgument). Set before show().
    void openAtLaunch(QString folder) { launchFolder_ = std::move(folder); }

signals:
    void hasOnboardedChanged();
    void showingOnboardingChanged();

private:
    void makeCommands();
    // Refreshes the permissions; shows the sheet on the first run, and later while screen
    // recording is not granted.
    void launch();
    // The sheet's continue action: stores the preference, then hides the sheet.
    void continueFromOnboarding();
    void showAbout();
    void updateCommands();

    // Destroyed in reverse: the window (and the views in it, which read the session) before the
    // models.
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<EditorSession> session_;
    std::unique_ptr<Permissions> permissions_;
    std::unique_ptr<MainWindow> window_;
    OnboardingView* onboarding_ = nullptr; // owned by the window
    Commands commands_;
    std::optional<QString> launchFolder_;
    bool hasOnboarded_ = false;
    bool showingOnboarding_ = false;
};

} // namespace ostraline
