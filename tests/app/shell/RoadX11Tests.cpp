// The whole road, as a user takes it, on the real window under the test run's X server and sound
// server: the first launch with its onboarding sheet; a recording of a terminal being clicked, typed
// into and scrolled while a voice speaks into the virtual microphone; the editor with its generated
// zooms; saving; quitting; and the project opened again in a new application. Every step goes
// through the window's widgets, shortcuts and file dialogs; the session is only looked at.
// Screenshots of each phase go to $OSTRALINE_TEST_SHOTS when it names a folder.
// Timing-sensitive (a real recording): it runs on its own.

#include "app/shell/ShellTestSupport.hpp"
#include "app/support/AppTestSupport.hpp"
#include "app/support/MovieChecks.hpp"
#include "app/support/ScreenActivity.hpp"
#include "model/OstralineDocument.hpp"
#include "shell/OstralineApp.hpp"
#include "support/Tools.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>

namespace ostraline::test {
namespace {

using Kind = EditorSession::Phase::Kind;

QString text(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The visible widget of this type under `root` whose object name is `name`.
template <typename T = QWidget> T* named(QWidget* root, const QString& name) {
    for (T* candidate : root->findChildren<T*>(name))
        if (candidate->isVisible()) return candidate;
    return nullptr;
}

// The visible button under `root` that reads `label` (mnemonic marks aside).
[[maybe_unused]] QAbstractButton* button(QWidget* root, const QString& label) {
    for (QAbstractButton* candidate : root->findChildren<QAbstractButton*>())
        if (candidate->isVisible() && candidate->text().remove(QLatin1Char('&')) == label) return candidate;
    return nullptr;
}

void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Acts on the modal dialogs as they come up: each step runs once the top modal widget is of the
// kind it wants and returns true when done with it. A script stuck for 15 s fails and rejects the
// dialog, so that the road goes on to report what follows.
class DialogScript {
public:
    using Step = std::function<bool(QWidget*)>;

    explicit DialogScript(std::deque<Step> steps)
        : steps_(std::move(steps)) {
        clock_.start();
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || steps_.empty()) return;
            if (clock_.elapsed() > 15'000) {
                ADD_FAILURE() << "the dialog script is stuck with " << steps_.size() << " steps left";
                steps_.clear();
                if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
                return;
            }
            if (steps_.front()(modal)) steps_.pop_front();
        });
        timer_.start();
    }
    bool finished() const { return steps_.empty(); }

private:
    std::deque<Step> steps_;
    QElapsedTimer clock_;
    QTimer timer_;
};

// Types `path` into the file dialog's name field and presses Enter, as a user who knows the path.
DialogScript::Step typePath(const std::filesystem::path& path) {
    return [path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) return false;
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name || !name->isVisible()) return false;
        QApplication::setActiveWindow(dialog);
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, text(path));
        QTest::keyClick(name, Qt::Key_Return);
        return true;
    };
}

// Where the road's screenshots go, when a folder is named.
std::optional<std::filesystem::path> shotsFolder() {
    const QByteArray folder = qgetenv("OSTRALINE_TEST_SHOTS");
    if (folder.isEmpty()) return std::nullopt;
    std::filesystem::create_directories(folder.toStdString());
    return std::filesystem::path(folder.toStdString());
}

void screenshot(QWidget& window, const std::string& name) {
    const auto folder = shotsFolder();
    if (!folder) return;
    window.grab().save(text(*folder / (name + ".png")));
}

// The whole screen, as the recording sees it.
void screenScreenshot(const std::string& name) {
    const auto folder = shotsFolder();
    if (!folder) return;
    support::runFfmpeg({"-f", "x11grab", "-i", qgetenv("DISPLAY").toStdString(), "-frames:v", "1",
                        (*folder / (name + ".png")).string()});
}

// The visible window of a process, as xdotool names it; empty when none comes up.
QString windowOf(pid_t pid) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString found =
            outputOf(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--pid"), QString::number(pid)})
                .trimmed();
        if (!found.isEmpty()) return found.split(QLatin1Char('\n')).last();
        spin(100ms);
    }
    return {};
}

// What the user says while recording, spoken into WAV files before the recording starts.
struct Speech {
    std::filesystem::path intro, scroll, captions, thanks;

    explicit Speech(const TempDir& dir)
        : intro(dir / "intro.wav")
        , scroll(dir / "scroll.wav")
        , captions(dir / "captions.wav")
        , thanks(dir / "thanks.wav") {}

    bool make() const {
        return support::speak("Hello. This is a short demo of the terminal.", intro) &&
               support::speak("Now I scroll the output and click again.", scroll) &&
               support::speak("Finally the captions show every word.", captions) &&
               support::speak("Thank you for watching.", thanks);
    }
};

// The application over a private settings file, with the real session and the real permissions.
std::unique_ptr<OstralineApp> makeApp(const std::filesystem::path& settings) {
    return std::make_unique<OstralineApp>(OstralineApp::Parts{
        nullptr, nullptr, std::make_unique<QSettings>(text(settings), QSettings::IniFormat)});
}

bool isPhase(OstralineApp& app, Kind kind) {
    return app.session().phase().kind() == kind;
}

class RoadX11 : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(speech.make());
        ASSERT_TRUE(terminal.isShown());
    }

    // The user's script while recording: about 20 s of a terminal used and a voice narrating it,
    // with a pause in the speech that silence trimming takes out.
    void addActivity(ActivityScript& script) {
        const QPoint origin = terminal.area().topLeft();
        const auto moveTo = [](QPoint p) {
            return xdotool({"mousemove", std::to_string(p.x()), std::to_string(p.y())});
        };
        const auto say = [this](std::filesystem::path wav) {
            return [this, wav] {
                auto voice = playIntoMicrophone(wav);
                const bool playing = voice->isRunning();
                std::lock_guard lock(voicesMutex);
                voices.push_back(std::move(voice));
                return playing;
            };
        };
        script.add(0.5, "move to the terminal", [=] { return moveTo(origin + QPoint(200, 120)); });
        script.add(1.0, "say the introduction", say(speech.intro));
        script.add(1.6, "click into the terminal", [this] { return xdotool({"click", "1"}); });
        script.add(2.2, "type a command", [this] {
            return terminal.focus() && xdotool({"type", "--delay", "70", "echo hello world"}) &&
                   xdotool({"key", "Return"});
        });
        script.add(8.0, "say the scrolling line", say(speech.scroll));
        script.add(8.5, "scroll", [] { return xdotool({"click", "--repeat", "5", "--delay", "80", "5"}); });
        script.add(9.6, "click elsewhere", [=] {
            return moveTo(origin + QPoint(500, 300)) && xdotool({"click", "1"});
        });
        script.add(10.2, "type another command", [this] {
            return terminal.focus() && xdotool({"type", "--delay", "70", "ls /"}) &&
                   xdotool({"key", "Return"});
        });
        script.add(14.0, "point at the empty part", [=] { return moveTo(origin + QPoint(360, 700)); });
        script.add(14.5, "say the captions line", say(speech.captions));
        script.add(16.5, "point a little further", [=] { return moveTo(origin + QPoint(420, 660)); });
        script.add(18.0, "say thanks", say(speech.thanks));
        script.add(20.0, "done", [] { return true; });
    }

    TempDir dir;
    // The take, the preview mix and the voice for captions go to this test's own folder.
    support::ScopedEnvironment tmpdir{"TMPDIR", dir.path().string()};
    std::filesystem::path settings = dir / "settings.ini";
    Speech speech{dir};
    Terminal terminal{QRect(1160, 80, 720, 900)};
    std::mutex voicesMutex;
    std::vector<std::unique_ptr<support::BackgroundProcess>> voices;
};

TEST_F(RoadX11, FromTheFirstLaunchToAReopenedProject) {
    // First launch: the onboarding sheet, continued from.
    auto app = makeApp(settings);
    app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app->window()));
    ASSERT_TRUE(waitUntil([&] { return app->onboarding().isVisible(); }, 10s)) << "no onboarding sheet";
    spin(300ms);
    screenshot(app->onboarding(), "01-onboarding");
    screenScreenshot("01-screen-onboarding");
    QAbstractButton* onward = named<QAbstractButton>(&app->onboarding(), QStringLiteral("continue"));
    ASSERT_TRUE(onward);
    click(onward);
    ASSERT_TRUE(waitUntil([&] { return !app->onboarding().isVisible(); }, 5s));
    EXPECT_TRUE(QSettings(text(settings), QSettings::IniFormat).value("hasCompletedOnboarding").toBool());
    screenshot(app->window(), "02-record-screen");

    // Record: the menu's shortcut, the script at the screen, then stop.
    QApplication::setActiveWindow(&app->window());
    QTest::keyClick(&app->window(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return isPhase(*app, Kind::recording); }, 20s))
        << "recording did not start: " << app->session().lastError().value_or("").toStdString();
    terminal.raise();
    ActivityScript script;
    addActivity(script);
    script.start();
    ASSERT_TRUE(waitUntil([&] { return script.isFinished(); }, 90s));
    for (const std::string& failure : script.failures())
        ADD_FAILURE() << "the script could not " << failure;
    screenScreenshot("03-screen-recording");
    screenshot(app->window(), "03-recording-screen");
    QApplication::setActiveWindow(&app->window());
    QTest::keyClick(&app->window(), Qt::Key_Period, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return isPhase(*app, Kind::editing); }, 60s))
        << "the recording did not become a project: "
        << app->session().lastError().value_or("").toStdString();
    ASSERT_TRUE(app->session().document());
    spin(1000ms);
    screenshot(app->window(), "04-editor");

    // Save through the menu's shortcut and the file dialog.
    const std::filesystem::path package = dir / "Road.ostraline";
    {
        DialogScript dialogs({typePath(package)});
        QApplication::setActiveWindow(&app->window());
        QTest::keyClick(&app->window(), Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return dialogs.finished(); }, 20s));
        ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(package / "Document.json"); }, 30s))
            << "no package saved: " << app->session().lastError().value_or("").toStdString();
    }
    const OstralineDocument saved = OstralineDocument::read(Url::fromFilePath(package));
    EXPECT_GE(saved.project.source.duration, 19.0);
    EXPECT_FALSE(saved.project.camera.beats.empty());

    // Quitting ends the process, which a test cannot do to itself: the application is dropped here,
    // and the program itself is quit below.
    app.reset();

    // The installed program, started on the saved project as scripts/run starts it, with the
    // settings this road stored: its window comes up without the sheet, and Ctrl+Q ends it.
    {
        const std::filesystem::path config = dir / "config";
        std::filesystem::create_directories(config / "Ostraline");
        std::filesystem::copy_file(settings, config / "Ostraline" / "Ostraline.conf");
        support::BackgroundProcess program({OSTRALINE_APP_PATH, package.string()},
                                           {.output = support::ChildOutput::errorsHidden,
                                            .environment = {{"XDG_CONFIG_HOME", config.string()}}});
        ASSERT_TRUE(program.isRunning());
        const QString window = windowOf(program.pid());
        ASSERT_FALSE(window.isEmpty()) << "the program shows no window";
        spin(3000ms);
        screenScreenshot("05-screen-program");
        EXPECT_TRUE(xdotool({"windowfocus", "--sync", window.toStdString()}));
        EXPECT_TRUE(xdotool({"key", "ctrl+q"}));
        EXPECT_EQ(program.wait(), 0);
    }

    // A second launch: no sheet; the project opened again through the menu and the file dialog.
    app = makeApp(settings);
    app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app->window()));
    spin(1000ms);
    EXPECT_FALSE(app->onboarding().isVisible());
    {
        DialogScript dialogs({typePath(package)});
        QApplication::setActiveWindow(&app->window());
        QTest::keyClick(&app->window(), Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return dialogs.finished(); }, 20s));
        ASSERT_TRUE(waitUntil([&] { return isPhase(*app, Kind::editing) && app->session().document(); }, 30s))
            << "the project did not open: " << app->session().lastError().value_or("").toStdString();
    }
    spin(1000ms);
    screenshot(app->window(), "06-reopened");
    const Project& reopened = app->session().document()->project;
    EXPECT_EQ(reopened.id, saved.project.id);
    EXPECT_DOUBLE_EQ(reopened.source.duration, saved.project.source.duration);
    EXPECT_EQ(reopened.camera.beats, saved.project.camera.beats);
    EXPECT_EQ(app->session().document()->telemetry(), saved.telemetry());
}

} // namespace
} // namespace ostraline::test
