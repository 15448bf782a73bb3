/*
 * Turns clicks, the Space key and slider moves into calls on the playback engine, and shows what
 * the engine reports. The click handlers change no icon or label themselves: the engine's change
 * signals lead to the refresh methods, which read its state anew. So the bar also follows changes
 * that were started elsewhere. A change of duration refreshes the playhead too, since the slider's
 * range has changed under it.
 */
#include "editor/TransportBar.hpp"

#include "editor/CanvasPreview.hpp"
#include "editor/ContinuousSlider.hpp"
#include "editor/EditorColours.hpp"
#include "session/PlaybackEngine.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <algorithm>

namespace ostraline {
namespace {

// The style's standard icon is used where the icon theme has none of this name.
QIcon themed(const char* name, QStyle::StandardPixmap fallback, const QStyle* style) {
    return QIcon::fromTheme(QString::fromLatin1(name), style->standardIcon(fallback));
}

// The caption font with digits of one width, so the time codes do not jitter.
QFont timecodeFont(const QFont& base) {
    // Only the size follows the base font, the family being the system's fixed one: a base of 10
    // points gives 8.5.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(base.pointSizeF() * 0.85);
    return font;
}

} // namespace

TransportBar::TransportBar(PlaybackEngine& playback, QWidget* parent)
    : QWidget(parent)
    , playback_(playback)
    , back_(new QPushButton(this))
    , play_(new QPushButton(this))
    , forward_(new QPushButton(this))
    , time_(new QLabel(this))
    , slider_(new ContinuousSlider(this))
    , duration_(new QLabel(this))
    , space_(new QShortcut(QKeySequence(Qt::Key_Space), this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->setAlignment(Qt::AlignVCenter);

    back_->setIcon(themed("media-seek-backward", QStyle::SP_MediaSeekBackward, style()));
    back_->setToolTip(QStringLiteral("Back 5 seconds"));
    back_->setAccessibleName(QStringLiteral("Back 5 seconds"));
    forward_->setIcon(themed("media-seek-forward", QStyle::SP_MediaSeekForward, style()));
    forward_->setToolTip(QStringLiteral("Forward 5 seconds"));
    forward_->setAccessibleName(QStringLiteral("Forward 5 seconds"));
    play_->setFixedSize(34, 34);
    play_->setIconSize(QSize(20, 20));
    play_->setDefault(true); // the prominent one
    for (QPushButton* button : {back_, play_, forward_}) {
        button->setAutoDefault(false);
        // A click leaves the keyboard focus where it was, while the Tab key still reaches the
        // buttons.
        button->setFocusPolicy(Qt::TabFocus);
    }

    const QFont codes = timecodeFont(font());
    time_->setFont(codes);
    duration_->setFont(codes);
    QPalette secondary = duration_->palette();
    secondary.setColor(QPalette::WindowText, editorColours::secondary(palette()));
    duration_->setPalette(secondary);
    slider_->setAccessibleName(QStringLiteral("Playhead"));
    slider_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    row->addWidget(back_);
    row->addWidget(play_);
    row->addWidget(forward_);
    row->addWidget(time_);
    // The slider alone has a stretch factor, so it takes the width the other widgets leave.
    row->addWidget(slider_, 1);
    row->addWidget(duration_);

    // Seeks are limited to 0 … duration by the engine.
    connect(back_, &QPushButton::clicked, this, [this] { playback_.seek(playback_.currentTime() - skip); });
    // At 58 s of 60 this asks for 63 s, and relies on the engine to stop at 60.
    connect(forward_, &QPushButton::clicked, this,
            [this] { playback_.seek(playback_.currentTime() + skip); });
    connect(play_, &QPushButton::clicked, this, &TransportBar::togglePlay);
    // A shortcut of the window: text fields keep their Space.
    space_->setContext(Qt::WindowShortcut);
    connect(space_, &QShortcut::activated, this, &TransportBar::togglePlay);
    connect(slider_, &ContinuousSlider::valueMoved, this, [this](double value) { playback_.seek(value); });

    connect(&playback_, &PlaybackEngine::isPlayingChanged, this, &TransportBar::refreshPlaying);
    connect(&playback_, &PlaybackEngine::currentTimeChanged, this, &TransportBar::refreshTime);
    connect(&playback_, &PlaybackEngine::durationChanged, this, &TransportBar::refreshDuration);
    // The signals report later changes only, so the first state is read here. refreshDuration()
    // ends with refreshTime(), so the playhead needs no call of its own.
    refreshPlaying();
    refreshDuration();
}

// Asks the engine instead of keeping a flag here, so the button and Space do the right thing also
// after playback was started or stopped elsewhere.
void TransportBar::togglePlay() {
    if (playback_.isPlaying())
        playback_.pause();
    else
        playback_.play();
}

// The button names what a press will do, not the present state: it offers pause while playing. The
// accessible name leaves out the key that the tooltip mentions.
void TransportBar::refreshPlaying() {
    const bool playing = playback_.isPlaying();
    play_->setIcon(playing ? themed("media-playback-pause", QStyle::SP_MediaPause, style())
                           : themed("media-playback-start", QStyle::SP_MediaPlay, style()));
    play_->setToolTip(playing ? QStringLiteral("Pause (Space)") : QStringLiteral("Play (Space)"));
    play_->setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

void TransportBar::refreshTime() {
    time_->setText(CanvasPreview::timecode(playback_.currentTime()));
    slider_->setValue(playback_.currentTime());
}

// The range is set before refreshTime() sets the playhead, so that the value meets the new range.
// With a duration of 0 the slider runs from 0 to 0.1, while the label still gives the real
// duration.
void TransportBar::refreshDuration() {
    slider_->setRange(0, std::max(playback_.duration(), shortestRange));
    duration_->setText(CanvasPreview::timecode(playback_.duration()));
    refreshTime();
}

} // namespace ostraline
