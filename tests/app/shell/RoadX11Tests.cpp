// The whole road, as a user takes it, on the real window under the test run's X server and sound
// server: the first launch with its onboarding sheet; a recording, with the microphone, of a
// terminal being clicked, typed into and scrolled while a voice speaks into the virtual microphone;
// the editor with its generated zooms; playing, and cutting a stretch on the way; trimming the
// silences; captions; a background, a device frame and a tilt; two exports (the toolbar's menu and
// the Export section's other shapes), checked from outside; saving; the program itself on the saved
// project, quit with its shortcut; the project opened again in a new application; and the recording
// replaced with another movie. Every step goes through the window's widgets, shortcuts and file
// dialogs; the session is only looked at. Screenshots of each step go to $OSTRALINE_TEST_SHOTS when
// it names a folder. Timing-sensitive (a real recording): it runs on its own.

#include "app/support/AppTestSupport.hpp"
#include "app/support/DialogScript.hpp"
#include "app/support/ExportChecks.hpp"
#include "app/support/MovieChecks.hpp"
#include "app/support/ScreenActivity.hpp"
#include "model/OstralineDocument.hpp"
#include "shell/OstralineApp.hpp"
#include "support/Tools.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QSettings>
#include <QSlider>
#include <QStyleOptionSlider>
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
QAbstractButton* button(QWidget* root, const QString& label) {
    for (QAbstractButton* candidate : root->findChildren<QAbstractButton*>())
        if (candidate->isVisible() && candidate->text().remove(QLatin1Char('&')) == label) return candidate;
    return nullptr;
}

// The visible widget of this type under `root` whose accessible name is `name`.
template <typename T = QWidget> T* accessible(QWidget* root, const QString& name) {
    for (T* candidate : root->findChildren<T*>())
        if (candidate->isVisible() && candidate->accessibleName() == name) return candidate;
    return nullptr;
}

// The visible button under `root` that reads `label`, as its own text or a label inside it.
QAbstractButton* buttonHolding(QWidget* root, const QString& label) {
    if (QAbstractButton* plain = button(root, label)) return plain;
    for (QLabel* candidate : root->findChildren<QLabel*>())
        if (candidate->isVisible() && candidate->text() == label)
            for (QWidget* up = candidate->parentWidget(); up && up != root; up = up->parentWidget())
                if (auto* found = qobject_cast<QAbstractButton*>(up)) return found;
    return nullptr;
}

// What `find` finds once it finds something (a page made anew shows its widgets on the next turn of
// the event loop), or none after 5 s.
template <typename Find> auto soon(Find find) {
    decltype(find()) found = nullptr;
    waitUntil([&] { return (found = find()) != nullptr; }, 5s);
    return found;
}

// Scrolls the panel that holds `widget` until it is in view, as the user would before using it.
void scrollTo(QWidget* widget) {
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            area->ensureWidgetVisible(widget, 10, 40);
            return;
        }
}

void click(QWidget* widget) {
    scrollTo(widget);
    // A check box answers only on its box and its text, which sit at its left end.
    const bool box = qobject_cast<QCheckBox*>(widget) != nullptr;
    const QPoint at =
        box ? QPoint(std::min(8, widget->width() / 2), widget->height() / 2) : widget->rect().center();
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
}

// Drags a slider's knob to `share` of its groove (0 at the left end, 1 at the right).
void drag(QSlider* slider, double share) {
    scrollTo(slider);
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    const QRect knob =
        slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    const QRect groove =
        slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
    const QPoint to(groove.left() + int(share * groove.width()), knob.center().y());
    QTest::mousePress(slider, Qt::LeftButton, {}, knob.center());
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(slider, knob.center() + (to - knob.center()) * step / 8);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, to);
}

// Picks `item` from a combo box through its popup list.
bool choose(QComboBox* box, const QString& item) {
    const int index = box->findText(item);
    if (index < 0) return false;
    click(box);
    QAbstractItemView* list = box->view();
    if (!waitUntil([&] { return list->isVisible(); }, 5s)) return false;
    // The popup ignores a release that comes sooner than a double-click after it opened.
    spin(std::chrono::milliseconds(QApplication::doubleClickInterval() + 100));
    const QModelIndex row = list->model()->index(index, box->modelColumn(), list->rootIndex());
    list->scrollTo(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
    return waitUntil([&] { return !list->isVisible(); }, 5s) && box->currentIndex() == index;
}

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

// Chooses the item that reads `label` from the menu that is open, once it is (from a queued call,
// since the item may open a dialog).
DialogScript::Step chooseItem(const QString& label) {
    return [label](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        if (!menu) return false;
        for (QAction* action : menu->actions())
            if (action->text() == label) {
                const QPoint at = menu->actionGeometry(action).center();
                QMetaObject::invokeMethod(
                    menu, [menu, at] { QTest::mouseClick(menu, Qt::LeftButton, {}, at); },
                    Qt::QueuedConnection);
                return true;
            }
        return false;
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

// The share of the window's pixels in the terminal's blue: how much of the recording's terminal the
// preview shows.
double terminalShare(QWidget& window) {
    return sharePixels(window.grab().toImage().convertToFormat(QImage::Format_RGB32),
                       near(Terminal::background, 45));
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
        script.add(14.0, "point at the empty part", [=, this] { return moveTo(restingPoint()); });
        script.add(14.5, "say the captions line", say(speech.captions));
        script.add(18.0, "say thanks", say(speech.thanks));
        script.add(20.0, "done", [] { return true; });
    }

    // Where the pointer rests while the captions line is said (and the silence before it is trimmed).
    QPoint restingPoint() const { return terminal.area().topLeft() + QPoint(360, 500); }

    TempDir dir;
    // The take, the preview mix and the voice for captions go to this test's own folder.
    support::ScopedEnvironment tmpdir{"TMPDIR", dir.path().string()};
    std::filesystem::path settings = dir / "settings.ini";
    Speech speech{dir};
    Terminal terminal{QRect(1160, 80, 720, 900)};
    std::mutex voicesMutex;
    std::vector<std::unique_ptr<support::BackgroundProcess>> voices;
};

TEST_F(RoadX11, FromTheFirstLaunchToAFinishedVideoAndAReopenedProject) {
    const auto errorOf = [](OstralineApp& app) {
        return app.session().lastError().value_or("").toStdString();
    };

    // First launch: the onboarding sheet, continued from.
    auto app = makeApp(settings);
    app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app->window()));
    ASSERT_TRUE(waitUntil([&] { return app->onboarding().isVisible(); }, 10s)) << "no onboarding sheet";
    spin(300ms);
    screenshot(app->onboarding(), "01-onboarding");
    QAbstractButton* onward = named<QAbstractButton>(&app->onboarding(), QStringLiteral("continue"));
    ASSERT_TRUE(onward);
    click(onward);
    ASSERT_TRUE(waitUntil([&] { return !app->onboarding().isVisible(); }, 5s));
    EXPECT_TRUE(QSettings(text(settings), QSettings::IniFormat).value("hasCompletedOnboarding").toBool());
    QWidget* view = app->window().editorView();
    QWidget* toolbar = app->window().toolbarContent();
    ASSERT_TRUE(view && toolbar);
    screenshot(app->window(), "02-record-screen");

    // Record with the microphone: the record screen's switch and button, the user's script at the
    // screen, then the recording screen's Stop.
    auto* microphone = qobject_cast<QCheckBox*>(button(view, QStringLiteral("Microphone")));
    ASSERT_TRUE(microphone);
    if (!microphone->isChecked()) click(microphone);
    EXPECT_TRUE(app->session().capturesMicrophone());
    ASSERT_TRUE(button(view, QStringLiteral("Start Recording")));
    click(button(view, QStringLiteral("Start Recording")));
    ASSERT_TRUE(waitUntil([&] { return isPhase(*app, Kind::recording); }, 20s))
        << "recording did not start: " << errorOf(*app);
    terminal.raise();
    ActivityScript script;
    addActivity(script);
    script.start();
    spin(500ms);
    screenshot(app->window(), "03-recording-screen");
    ASSERT_TRUE(waitUntil([&] { return script.isFinished(); }, 90s));
    for (const std::string& failure : script.failures())
        ADD_FAILURE() << "the script could not " << failure;
    screenScreenshot("03-screen-recording");
    ASSERT_TRUE(button(view, QStringLiteral("Stop")));
    click(button(view, QStringLiteral("Stop")));
    ASSERT_TRUE(waitUntil([&] { return isPhase(*app, Kind::editing) && app->session().document(); }, 60s))
        << "the recording did not become a project: " << errorOf(*app);

    // The editor, with zooms generated over the clicks and typing.
    {
        const Project& recorded = app->session().document()->project;
        EXPECT_GE(recorded.source.duration, 19.0);
        EXPECT_TRUE(recorded.source.capturedMicrophone);
        EXPECT_GE(recorded.camera.beats.size(), 2u);
        EXPECT_TRUE(std::all_of(recorded.camera.beats.begin(), recorded.camera.beats.end(),
                                [](const ZoomBeat& beat) { return beat.isGenerated; }));
    }
    EXPECT_FALSE(app->session().lastError()) << errorOf(*app);
    EXPECT_TRUE(waitUntil([&] { return terminalShare(app->window()) > 0.02; }, 15s))
        << "the preview does not show the recording";
    screenshot(app->window(), "04-editor");

    // Play, marking a stretch on the way with the Cut section, then remove it.
    PlaybackEngine& playback = *app->session().playback();
    ASSERT_TRUE(waitUntil([&] { return playback.plan().has_value(); }, 20s));
    ASSERT_TRUE(soon([&] { return accessible<QAbstractButton>(view, QStringLiteral("Play")); }));
    click(accessible<QAbstractButton>(view, QStringLiteral("Play")));
    ASSERT_TRUE(waitUntil([&] { return playback.currentTime() >= 2.5; }, 15s)) << "playback does not run";
    click(button(view, QStringLiteral("Set In")));
    ASSERT_TRUE(waitUntil([&] { return playback.currentTime() >= 3.5; }, 15s));
    click(button(view, QStringLiteral("Set Out")));
    screenshot(app->window(), "05-playing-marked");
    ASSERT_TRUE(accessible<QAbstractButton>(view, QStringLiteral("Pause")));
    click(accessible<QAbstractButton>(view, QStringLiteral("Pause")));
    ASSERT_TRUE(app->session().selectionStart() && app->session().selectionEnd());
    click(button(view, QStringLiteral("Remove")));
    ASSERT_TRUE(waitUntil([&] { return app->session().document()->project.manualCuts.size() == 1; }, 10s));

    // The audio page: trim the silences, then generate captions.
    click(button(view, QStringLiteral("Audio")));
    auto* trim =
        qobject_cast<QCheckBox*>(soon([&] { return button(view, QStringLiteral("Remove dead air")); }));
    ASSERT_TRUE(trim);
    click(trim);
    ASSERT_TRUE(waitUntil(
        [&] {
            const Project& p = app->session().document()->project;
            return p.audio.silence.isEnabled && p.trim && !app->session().isAnalysingSilence();
        },
        30s))
        << "no silences analysed: " << errorOf(*app);
    EXPECT_FALSE(app->session().document()->project.trim->removals().empty());
    ASSERT_TRUE(button(view, QStringLiteral("Generate Captions")));
    click(button(view, QStringLiteral("Generate Captions")));
    ASSERT_TRUE(waitUntil(
        [&] { return app->session().document()->project.captions && !app->session().isTranscribing(); }, 90s))
        << "no captions: " << errorOf(*app);
    spin(500ms);
    screenshot(app->window(), "06-audio-page");

    // The screen page: a background, a device frame and a tilt.
    click(button(view, QStringLiteral("Screen")));
    ASSERT_TRUE(soon([&] { return accessible<QAbstractButton>(view, QStringLiteral("Forest")); }));
    click(accessible<QAbstractButton>(view, QStringLiteral("Forest")));
    QComboBox* frames = nullptr;
    for (QComboBox* box : view->findChildren<QComboBox*>())
        if (box->isVisible() && box->findText(QStringLiteral("MacBook Pro 16″")) >= 0) frames = box;
    ASSERT_TRUE(frames);
    ASSERT_TRUE(choose(frames, QStringLiteral("MacBook Pro 16″")));
    ASSERT_TRUE(accessible<QSlider>(view, QStringLiteral("Tilt X")) &&
                accessible<QSlider>(view, QStringLiteral("Tilt Y")));
    drag(accessible<QSlider>(view, QStringLiteral("Tilt X")), 0.62);
    drag(accessible<QSlider>(view, QStringLiteral("Tilt Y")), 0.36);
    {
        const Canvas& canvas = app->session().document()->project.canvas;
        EXPECT_TRUE(std::holds_alternative<Background::LinearGradient>(canvas.background.value));
        ASSERT_TRUE(canvas.deviceFrame);
        EXPECT_EQ(canvas.deviceFrame->name, "MacBook Pro 16″");
        EXPECT_GT(canvas.tilt.x, 3);
        EXPECT_LT(canvas.tilt.y, -3);
    }
    spin(1000ms);
    screenshot(app->window(), "07-screen-page");

    // Export through the toolbar's menu, then through the Export section's other shapes.
    const std::filesystem::path wide = dir / "Road 720p.mp4";
    const std::filesystem::path tall = dir / "Road App Store.mov";
    const auto exportAndWait = [&](const std::string& shot) {
        EXPECT_TRUE(waitUntil([&] { return isPhase(*app, Kind::exporting); }, 20s)) << "no export started";
        spin(1000ms);
        screenshot(app->window(), shot);
        EXPECT_TRUE(waitUntil([&] { return isPhase(*app, Kind::editing); }, 180s))
            << "the export does not end";
        EXPECT_FALSE(app->session().lastError()) << errorOf(*app);
    };
    {
        DialogScript dialogs({chooseItem(QStringLiteral("720p")), typePath(wide)}, 15s);
        ASSERT_TRUE(button(toolbar, QStringLiteral("Export")));
        click(button(toolbar, QStringLiteral("Export")));
        ASSERT_TRUE(waitUntil([&] { return dialogs.finished(); }, 20s));
        exportAndWait("08-exporting");
    }
    ASSERT_TRUE(std::filesystem::exists(wide));
    {
        QAbstractButton* others = button(view, QStringLiteral("Other shapes"));
        ASSERT_TRUE(others);
        if (others->isCheckable() && !others->isChecked()) click(others);
        QAbstractButton* appStore =
            soon([&] { return buttonHolding(view, QStringLiteral("App Store Preview")); });
        ASSERT_TRUE(appStore);
        spin(300ms);
        screenshot(app->window(), "09-export-section");
        DialogScript dialogs({typePath(tall)}, 15s);
        click(appStore);
        ASSERT_TRUE(waitUntil([&] { return dialogs.finished(); }, 20s));
        exportAndWait("10-exporting-again");
    }
    ASSERT_TRUE(std::filesystem::exists(tall));

    // Save with the toolbar's button and the file dialog.
    const std::filesystem::path package = dir / "Road.ostraline";
    {
        DialogScript dialogs({typePath(package)}, 15s);
        click(button(toolbar, QStringLiteral("Save")));
        ASSERT_TRUE(waitUntil([&] { return dialogs.finished(); }, 20s));
        ASSERT_TRUE(waitUntil(
            [&] { return std::filesystem::exists(package / "Document.json") && !app->session().isSaving(); },
            30s))
            << "no package saved: " << errorOf(*app);
    }
    EXPECT_FALSE(app->session().lastError()) << errorOf(*app);
    const OstralineDocument saved = OstralineDocument::read(Url::fromFilePath(package));
    EXPECT_EQ(saved.project.manualCuts.size(), 1u);
    EXPECT_TRUE(saved.project.audio.silence.isEnabled);
    EXPECT_TRUE(saved.project.captions);
    EXPECT_TRUE(saved.project.canvas.deviceFrame);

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
        spin(4000ms);
        screenScreenshot("11-screen-program");
        EXPECT_TRUE(xdotool({"windowfocus", "--sync", window.toStdString()}));
        EXPECT_TRUE(xdotool({"key", "ctrl+q"}));
        EXPECT_EQ(program.wait(), 0);
    }

    // The finished movies, looked at from outside.
    const auto shots = shotsFolder();
    {
        SCOPED_TRACE("720p");
        const ExportCheckContext context{saved.project, saved.telemetry(), wide, shots};
        checkFormatAndLength(context, {"h264", 1280, 720, 30});
        checkZoomVisible(context);
        checkPointerDrawn(context, restingPoint(), terminal.area());
        checkCaptionsVisible(context, {"captions", "watching"});
    }
    {
        SCOPED_TRACE("App Store Preview");
        const ExportCheckContext context{saved.project, saved.telemetry(), tall, shots};
        checkFormatAndLength(context, {"h264", 1080, 1920, 30});
        checkCaptionsVisible(context, {});
    }

    // A second launch: no sheet; the project opened again through the menu and the file dialog.
    app = makeApp(settings);
    app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app->window()));
    spin(1000ms);
    EXPECT_FALSE(app->onboarding().isVisible());
    view = app->window().editorView();
    {
        DialogScript dialogs({typePath(package)}, 15s);
        QApplication::setActiveWindow(&app->window());
        QTest::keyClick(&app->window(), Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return dialogs.finished(); }, 20s));
        ASSERT_TRUE(waitUntil([&] { return isPhase(*app, Kind::editing) && app->session().document(); }, 30s))
            << "the project did not open: " << errorOf(*app);
    }
    spin(1500ms);
    screenshot(app->window(), "12-reopened");
    {
        const OstralineDocument& reopened = *app->session().document();
        EXPECT_EQ(reopened.project.encode(), saved.project.encode());
        EXPECT_EQ(reopened.telemetry(), saved.telemetry());
    }

    // Replace the recording with another movie: the edit stays, the banner says what changed.
    const std::filesystem::path other = dir / "Other take.mov";
    ASSERT_TRUE(makeMovie(
        other,
        {.seconds = 8, .fps = 30, .tones = {440, 660}, .numbered = false, .width = 1920, .height = 1080}));
    {
        DialogScript dialogs({typePath(other)}, 15s);
        QAbstractButton* replace =
            soon([&] { return button(view, QStringLiteral("Replace with a Video File…")); });
        ASSERT_TRUE(replace);
        click(replace);
        ASSERT_TRUE(waitUntil([&] { return dialogs.finished(); }, 20s));
        ASSERT_TRUE(waitUntil([&] { return app->session().retakeReport().has_value(); }, 60s))
            << "the recording was not replaced: " << errorOf(*app);
    }
    // The preview shows the new take: none of the terminal's blue is left in the window.
    EXPECT_TRUE(waitUntil([&] { return terminalShare(app->window()) < 0.001; }, 15s))
        << "the preview still shows the old recording";
    screenshot(app->window(), "13-replaced");
    {
        const Project& replaced = app->session().document()->project;
        EXPECT_NEAR(replaced.source.duration, 8, 0.1);
        EXPECT_EQ(replaced.canvas.encode(), saved.project.canvas.encode());
        EXPECT_EQ(replaced.source.mediaURL.filePath().filename(), other.filename());
        EXPECT_TRUE(button(view, QStringLiteral("Dismiss")));
    }
    // Trimming stays on and looks at the new take, a steady tone with nothing to trim; the movie's
    // own audio is no cause for the audio warning.
    EXPECT_EQ(app->session().lastError(),
              QStringLiteral("No silence long enough to cut. Try a shorter minimum or a higher threshold."));
    EXPECT_FALSE(app->session().audioWarning()) << app->session().audioWarning()->toStdString();
}

} // namespace
} // namespace ostraline::test
