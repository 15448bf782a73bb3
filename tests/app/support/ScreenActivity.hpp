#pragma once
// A user at the screen, for tests that record it: a terminal window (xterm) on the test run's X
// server, and a script of what the user does while the recording runs (moving the pointer, clicking,
// typing into the terminal, scrolling, speaking into the sound server's virtual microphone), each
// step at its time from the script's start. The script runs on a thread of its own, so the event
// loop of the application under test keeps going meanwhile.

#include "support/Processes.hpp"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ostraline::test {

// An xterm running a bare bash, in exactly `area` of the screen, over whatever is there. Its
// colours are chosen so that nothing in it is white: the drawn pointer and the captions are the only
// white things where it stands.
class Terminal {
public:
    static inline const QColor background{30, 60, 200};
    static inline const QColor foreground{0, 0, 0};

    explicit Terminal(QRect area);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Whether its window was found and placed; the test fails when not.
    bool isShown() const { return !window_.isEmpty(); }
    QRect area() const { return area_; }
    // The X window id, as xdotool prints it.
    const QString& window() const { return window_; }
    // Gives it the keyboard (there is no window manager to do that).
    bool focus() const;
    // Puts it above every other window again.
    bool raise() const;

private:
    QRect area_;
    std::unique_ptr<support::BackgroundProcess> process_;
    QString window_;
};

// Runs a program to its end on this thread and returns what it printed on its standard output
// (empty when it failed to start or exited with an error).
QString outputOf(const QString& program, const QStringList& arguments, int timeoutMs = 30'000);

// Runs xdotool with these arguments; whether it succeeded.
bool xdotool(const std::vector<std::string>& arguments);

// Plays a WAV file into the virtual microphone's feed, in the background; stopped when dropped.
std::unique_ptr<support::BackgroundProcess> playIntoMicrophone(const std::filesystem::path& wav);

// The length of a WAV file in seconds (0 when it cannot be read).
double wavSeconds(const std::filesystem::path& wav);

// Steps at times from the start, run in order on a thread of their own. A step that fails is noted
// (see failures()) and the script goes on: a test reports every failed step at its end.
class ActivityScript {
public:
    using Clock = std::chrono::steady_clock;
    struct Step {
        double at; // seconds from start()
        std::string what;
        std::function<bool()> act;
    };

    ActivityScript() = default;
    ~ActivityScript();
    ActivityScript(const ActivityScript&) = delete;
    ActivityScript& operator=(const ActivityScript&) = delete;

    // Steps are added before start(), in any order.
    void add(double at, std::string what, std::function<bool()> act);
    // The time of the last step.
    double length() const;

    void start();
    bool isFinished() const { return finished_; }
    // Seconds from start() at which each step began, in the order of the steps.
    std::vector<double> startedAt() const;
    std::vector<std::string> failures() const;

private:
    std::vector<Step> steps_;
    std::vector<double> startedAt_;
    std::vector<std::string> failures_;
    mutable std::mutex mutex_;
    std::atomic<bool> finished_{false};
    std::jthread thread_;
};

} // namespace ostraline::test
