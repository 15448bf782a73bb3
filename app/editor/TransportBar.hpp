#pragma once
// The row under the preview canvas that drives the playback engine: back 5 seconds, play or pause
// (Space, without modifier keys, anywhere in the window but in text fields), forward 5 seconds, the
// playhead's time code, the playhead slider and the duration's time code. It follows the engine's
// play state, playhead and duration as they change.
//
// GUI thread.

#include <QWidget>

class QLabel;
class QPushButton;
class QShortcut;

namespace ostraline {

class ContinuousSlider;
class PlaybackEngine;

class TransportBar : public QWidget {
    Q_OBJECT
public:
    // `playback` must outlive the bar.
    explicit TransportBar(PlaybackEngine& playback, QWidget* parent = nullptr);

    // The slider's range reaches at least this far (seconds), also before anything is loaded.
    static constexpr double shortestRange = 0.1;
    static constexpr double skip = 5;

    QPushButton* backButton() const { return back_; }
    QPushButton* playButton() const { return play_; }
    QPushButton* forwardButton() const { return forward_; }
    ContinuousSlider* slider() const { return slider_; }
    QLabel* timeLabel() const { return time_; }
    QLabel* durationLabel() const { return duration_; }

private:
    void togglePlay();
    void refreshPlaying();
    void refreshTime();
    void refreshDuration();

    PlaybackEngine& playback_;
    QPushButton* back_;
    QPushButton* play_;
    QPushButton* forward_;
    QLabel* time_;
    ContinuousSlider* slider_;
    QLabel* duration_;
    QShortcut* space_;
};

} // namespace ostraline
