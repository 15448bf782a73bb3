/*
 * Makes test movies with ffmpeg, turns the Qt event loop while a test waits, and reads back what
 * the engine draws. In a numbered movie each frame's index is written as a flat colour;
 * `FramePuller::pull` renders a due frame into a framebuffer and copies it to `last_`, and
 * `lastFrameNumber` decodes the colour again. The puller's timer fires only while an event loop
 * runs, so a test has to wait through `waitUntil`, `spin` or `waitForFrame` rather than sleep.
 */
#include "app/support/AppTestSupport.hpp"

#include "model/Project.hpp"
#include "support/Tools.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <gtest/gtest.h>
#include <stdexcept>

namespace ostraline::test {

namespace {

// Level i is 32 + 64 * i, the same formula as the geq expression in `makeMovie`; change both
// together or the frames stop decoding.
constexpr int levels[4] = {32, 96, 160, 224};
// Less than half the step of 64, so no value fits two levels: 32 accepts 8 to 56 and 96 accepts 72
// to 120.
constexpr int levelTolerance = 24;

// The decimal mark follows LC_NUMERIC, and a comma would split the ffmpeg filter arguments built
// from this; the test main sets the "C" locale after creating the QApplication.
std::string text(double value) {
    return std::to_string(value);
}

} // namespace

// The condition is tested before the clock, so one that already holds returns true without any
// event being processed. It runs again after each batch of events and should be cheap and free of
// side effects.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void spin(std::chrono::milliseconds time) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < time.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool makeMovie(const std::filesystem::path& path, const MovieRecipe& recipe) {
    const std::string size = std::to_string(recipe.width) + "x" + std::to_string(recipe.height);
    std::vector<std::string> arguments = {"-f", "lavfi", "-i"};
    if (recipe.numbered) {
        // Red, green and blue are the base 4 digits of N, lowest first. Frame 27 is 3 + 2 * 4 + 1
        // * 16, so it becomes 224, 160, 96. The quotes keep the commas inside mod() from ending
        // the filter.
        arguments.push_back(
            "color=c=black:s=" + size + ":r=" + std::to_string(recipe.fps) + ":d=" + text(recipe.seconds) +
            ",format=rgb24,geq=r='32+64*mod(N,4)':g='32+64*mod(floor(N/4),4)':b='32+64*mod(floor(N/16),4)'");
    } else {
        arguments.push_back("testsrc2=s=" + size + ":r=" + std::to_string(recipe.fps) +
                            ":d=" + text(recipe.seconds));
    }
    for (int tone : recipe.tones) {
        arguments.insert(arguments.end(), {"-f", "lavfi", "-i",
                                           "sine=frequency=" + std::to_string(tone) +
                                               ":sample_rate=48000:duration=" + text(recipe.seconds)});
    }
    // Without explicit maps ffmpeg would keep a single audio stream. Input 0 is the picture, so
    // tone i is input i + 1 and the tracks keep the order of `tones`.
    arguments.insert(arguments.end(), {"-map", "0:v"});
    for (std::size_t i = 0; i < recipe.tones.size(); ++i) {
        arguments.insert(arguments.end(), {"-map", std::to_string(i + 1) + ":a"});
    }
    // Lossless, so that every frame keeps its colour exactly.
    arguments.insert(arguments.end(), {"-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                       "-b:a", "96k", path.string()});
    const bool made = support::runFfmpeg(arguments);
    // Not fatal: the caller gets false and decides whether to go on.
    EXPECT_TRUE(made) << "ffmpeg could not make " << path;
    return made;
}

bool makeAudio(const std::filesystem::path& path, double seconds, int frequency) {
    const bool made = support::runFfmpeg(
        {"-f", "lavfi", "-i",
         "sine=frequency=" + std::to_string(frequency) + ":sample_rate=48000:duration=" + text(seconds),
         "-c:a", "aac", path.string()});
    EXPECT_TRUE(made) << "ffmpeg could not make " << path;
    return made;
}

// `frame` must not be negative, since the remainder would then index before the table. Frame 64
// has the colour of frame 0 again.
QColor numberedColour(int frame) {
    return QColor(levels[frame % 4], levels[(frame / 4) % 4], levels[(frame / 16) % 4]);
}

// Each channel gives one digit, red weighing 1, green 4 and blue 16: 220, 165, 90 reads as digits
// 3, 2, 1 and gives 3 + 8 + 16 = 27.
int frameNumberOf(QColor colour) {
    const int channels[3] = {colour.red(), colour.green(), colour.blue()};
    int frame = 0;
    int weight = 1;
    for (int value : channels) {
        int digit = -1;
        for (int i = 0; i < 4; ++i) {
            if (std::abs(value - levels[i]) <= levelTolerance) digit = i;
        }
        if (digit < 0) return -1;
        frame += digit * weight;
        weight *= 4;
    }
    return frame;
}

OstralineDocument documentFor(const std::filesystem::path& movie, double duration,
                              std::vector<InputEvent> telemetry) {
    // The telemetry is needed twice, so it is moved only in the return below; moving it here would
    // leave the document a moved-from list.
    Recording recording(Url::fromFilePath(movie), {64, 36}, 10, duration, telemetry);
    Project project(Uuid(), "Untitled", recording, Project::standardCanvas(), Project::standardCamera(),
                    Project::standardCursor(), std::nullopt, Project::standardAudio(), std::nullopt, {});
    return OstralineDocument(std::move(project), std::move(telemetry));
}

FramePuller::FramePuller(PlaybackEngine& engine, int width, int height)
    : engine_(engine) {
    // The framebuffer and the renderer need a current context, so the surface and context come
    // first. It is released again at the end, and each pull makes it current for itself.
    surface_.create();
    if (!context_.create() || !context_.makeCurrent(&surface_)) {
        throw std::runtime_error("no OpenGL context for the frame puller");
    }
    framebuffer_ = std::make_unique<QOpenGLFramebufferObject>(width, height);
    // The renderer's loader points at the member `context_`, so the renderer must not outlive this
    // object.
    QOpenGLContext* context = &context_;
    renderer_ = std::make_unique<VideoFrameRenderer>(engine, [context](const char* name) {
        return reinterpret_cast<void*>(context->getProcAddress(name));
    });
    context_.doneCurrent();
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(8);
    connect(&timer_, &QTimer::timeout, this, [this] { pull(); });
    timer_.start();
}

// The GL objects are released while their context is current; the members `context_` and
// `surface_` go only after this body. The engine is held by reference and must still exist here.
FramePuller::~FramePuller() {
    timer_.stop();
    context_.makeCurrent(&surface_);
    renderer_.reset();
    framebuffer_.reset();
    context_.doneCurrent();
}

// When nothing is due, `last_` and the count stay as they were, so the last picture remains
// readable.
bool FramePuller::pull() {
    if (!engine_.videoOutput()) return false; // reloading: the canvas keeps its last frame
    context_.makeCurrent(&surface_);
    const bool due = renderer_->frameDue();
    if (due) {
        renderer_->render(framebuffer_->handle(), framebuffer_->width(), framebuffer_->height());
        last_ = framebuffer_->toImage(false); // in the framebuffer's own row order
        ++frames_;
    }
    context_.doneCurrent();
    return due;
}

int FramePuller::lastFrameNumber() const {
    if (last_.isNull()) return -1;
    return frameNumberOf(last_.pixelColor(last_.width() / 2, last_.height() / 2));
}

// True at once if the last drawn frame already spells `frame`. Only 0 to 63 can be told apart.
bool FramePuller::waitForFrame(int frame, std::chrono::milliseconds timeout) {
    return waitUntil([&] { return lastFrameNumber() == frame; }, timeout);
}

// The function holds the shared state itself, so it stays usable after this object is gone and
// sees answers added later. The request is recorded before the answer is looked up, so cancelled
// dialogs are kept too.
FileChooser ScriptedChooser::chooser() const {
    return [state = state_](const FileRequest& request) -> std::optional<Url> {
        state->requests.push_back(request);
        if (state->answers.empty()) return std::nullopt;
        const auto answer = std::move(state->answers.front());
        state->answers.pop_front();
        if (!answer) return std::nullopt;
        return Url::fromFilePath(*answer);
    };
}

} // namespace ostraline::test
