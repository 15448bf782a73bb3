#pragma once
// The application as the shell's tests make it: a session whose phase the tests set and whose dialogs
// a script answers, over set permission probes and settings in a private file.

#include "app/shell/ShellTestSupport.hpp"
#include "app/support/AppTestSupport.hpp"
#include "session/EditorSession.hpp"
#include "shell/OstralineApp.hpp"

#include <QSettings>
#include <QTest>
#include <filesystem>
#include <memory>

namespace ostraline::test {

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

inline void storeOnboarded(const std::filesystem::path& file, bool onboarded) {
    QSettings settings(QString::fromStdString(file.string()), QSettings::IniFormat);
    settings.setValue(QString::fromLatin1(OstralineApp::onboardingKey), onboarded);
}

} // namespace ostraline::test
