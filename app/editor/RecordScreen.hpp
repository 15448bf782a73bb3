#pragma once
// The screen of the idle phase: what recording does, the two audio sources to capture (bound both
// ways to the session's choices), "Start Recording" (clears the error line, then starts) and
// "Open Project…", and the menu command's shortcut as a hint. It binds no key itself.
//
// GUI thread.

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace ostraline {

class EditorSession;

class RecordScreen : public QWidget {
    Q_OBJECT
public:
    // `session` must outlive the screen.
    explicit RecordScreen(EditorSession& session, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QLabel* descriptionLabel() const { return description_; }
    QCheckBox* systemAudioBox() const { return systemAudio_; }
    QCheckBox* microphoneBox() const { return microphone_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* openButton() const { return open_; }
    QLabel* hintLabel() const { return hint_; }

private:
    void refresh();

    EditorSession& session_;
    QLabel* title_;
    QLabel* description_;
    QCheckBox* systemAudio_;
    QCheckBox* microphone_;
    QPushButton* start_;
    QPushButton* open_;
    QLabel* hint_;
};

} // namespace ostraline
