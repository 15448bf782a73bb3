#pragma once
// What the application tests share: a private folder, small movies made with the ffmpeg tool (one
// whose frames carry their number as a colour), waiting on the event loop, documents around a movie,
// and a frame puller that draws the engine's frames as the preview canvas does.

#include "model/OstralineDocument.hpp"
#include "session/FileChooser.hpp"
#include "session/PlaybackEngine.hpp"
#include "session/VideoFrameRenderer.hpp"
#include "support/TempDir.hpp"

#include <QColor>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QTimer>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostraline::test {

using namespace std::chrono_literals;

class TempDir : public support::TempDir {
public:
    TempDir()
        : support::TempDir("app") {}
};

// Runs the event loop until `condition` holds or `timeout` passes; whether it holds.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s);
// Runs the event loop for `time`.
void spin(std::chrono::milliseconds time);

struct MovieRecipe {
    double seconds = 3;
    int fps = 10;
    // One mono AAC track per frequency (Hz); system audio first, then the microphone.
    std::vector<int> tones = {440};
    // Frame n is one flat colour that spells n (see numberedColour); otherwise testsrc2.
    bool numbered = true;
    int width = 64;
    int height = 36;
};
// Makes the movie with the ffmpeg tool; fails the test (and returns false) when it cannot.
bool makeMovie(const std::filesystem::path& path, const MovieRecipe& recipe = {});
// An AAC file of one tone (a processed mix stand-in).
bool makeAudio(const std::filesystem::path& path, double seconds, int frequency);

// The colour of frame n of a numbered movie: red, green and blue each one of four levels, spelling n
// in base 4 (64 frames).
QColor numberedColour(int frame);
// The frame a colour spells; -1 when a channel is far from every level.
int frameNumberOf(QColor colour);

// A document around a movie: its recording lasts `duration`, with the given input events.
OstralineDocument documentFor(const std::filesystem::path& movie, double duration,
                              std::vector<InputEvent> telemetry = {});

// Pulls the engine's frames as the preview canvas does, about 120 times a second, in an OpenGL
// context of its own, into a small framebuffer it reads back after each frame.
class FramePuller : public QObject {
public:
    explicit FramePuller(PlaybackEngine& engine, int width = 64, int height = 36);
    ~FramePuller() override;

    int framesDrawn() const { return frames_; }
    // The framebuffer's rows in memory order: row 0 first (the picture's top, as the compositor
    // samples it).
    const QImage& lastFrame() const { return last_; }
    // The frame number the last drawn frame spells (-1 before any or when unreadable).
    int lastFrameNumber() const;
    // Waits until the last drawn frame spells `frame`.
    bool waitForFrame(int frame, std::chrono::milliseconds timeout = 5s);

    // Draws a frame now when one is due; whether it did.
    bool pull();

private:
    PlaybackEngine& engine_;
    QOffscreenSurface surface_;
    QOpenGLContext context_;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer_;
    std::unique_ptr<VideoFrameRenderer> renderer_;
    QTimer timer_;
    int frames_ = 0;
    QImage last_;
};

// Answers the session's file dialogs without a window: each request takes the next answer (a path,
// or none for a cancelled dialog; cancelled once the answers run out) and is kept for the test.
class ScriptedChooser {
public:
    explicit ScriptedChooser(std::deque<std::optional<std::filesystem::path>> answers = {})
        : state_(std::make_shared<State>(State{std::move(answers), {}})) {}

    // What the session holds; it shares this chooser's answers and requests.
    FileChooser chooser() const;
    void answer(std::optional<std::filesystem::path> path) { state_->answers.push_back(std::move(path)); }
    const std::vector<FileRequest>& requests() const { return state_->requests; }

private:
    struct State {
        std::deque<std::optional<std::filesystem::path>> answers;
        std::vector<FileRequest> requests;
    };
    std::shared_ptr<State> state_;
};

} // namespace ostraline::test
