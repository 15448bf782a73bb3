// The recording commands of the menus on the test run's X server and sound server: "Start
// Recording" clears the error line and records, "Stop Recording" ends the take as a new project.
// Timing-sensitive: it runs on its own.

#include "app/shell/ShellTestSupport.hpp"
#include "app/support/AppTestSupport.hpp"
#include "shell/OstralineApp.hpp"
#include "support/Processes.hpp"

#include <QAction>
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

} // namespace
} // namespace ostraline::test
