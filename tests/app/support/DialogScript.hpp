#pragma once
// Drives Qt's real modal dialogs (file dialogs, questions) as a user would, from a test that has
// started the operation opening them.

#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>

class QWidget;

namespace ostraline::test {

// Acts on the dialogs as they come up: each step runs once the top popup or modal widget is of the
// kind it wants and returns true when it is done with it (false: try again on the next poll). A
// step that opens another modal dialog must do so from a queued call: the poll does not run while
// one of its steps waits. A script stuck longer than its patience fails, drops its steps and
// rejects the dialog, so that the test goes on to report what follows.
class DialogScript {
public:
    using Step = std::function<bool(QWidget*)>;

    explicit DialogScript(std::deque<Step> steps,
                          std::chrono::milliseconds patience = std::chrono::seconds(10));
    bool finished() const { return steps_.empty(); }

private:
    void poll();

    std::deque<Step> steps_;
    std::chrono::milliseconds patience_;
    QElapsedTimer clock_;
    QTimer timer_;
};

} // namespace ostraline::test
