#pragma once
// The screen of the recording phase: the pulsing record symbol, "Recording", a note that this window
// is recorded too (an X11 capture includes it), and "Stop", also on the Escape key while the screen
// shows. It leaves the window where it is: hiding it would take Stop and Escape away.
//
// GUI thread.

#include <QWidget>

class QLabel;
class QPushButton;
class QShortcut;

namespace ostraline {

class EditorSession;
class RecordSymbol;

class RecordingScreen : public QWidget {
    Q_OBJECT
public:
    // `session` must outlive the screen.
    explicit RecordingScreen(EditorSession& session, QWidget* parent = nullptr);

    RecordSymbol* symbol() const { return symbol_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* noteLabel() const { return note_; }
    QPushButton* stopButton() const { return stop_; }

private:
    EditorSession& session_;
    RecordSymbol* symbol_;
    QLabel* title_;
    QLabel* note_;
    QPushButton* stop_;
    QShortcut* escape_;
};

} // namespace ostraline
