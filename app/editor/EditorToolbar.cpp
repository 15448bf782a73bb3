/*
 * Offers the session's main commands as a row of buttons and shows those that fit its state.
 * Clicks call straight into the session or its playback engine and leave the buttons as they are;
 * the look changes when the session or engine signals back. refresh() derives visibility from the
 * recording phase and the presence of a document, and refreshPlaying() derives the play button's
 * label and icon. Both run once at the end of the constructor, since the signals tell of changes
 * only.
 */
#include "editor/EditorToolbar.hpp"

#include "editor/EditorStyle.hpp"
#include "export/ExportPreset.hpp"
#include "session/EditorSession.hpp"
#include "session/PlaybackEngine.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QToolButton>

namespace ostraline {
namespace {

QString shortcut(QKeyCombination keys) {
    // Spells the keys the way the platform writes them, for tooltips; this does not bind a
    // shortcut.
    return QKeySequence(keys).toString(QKeySequence::NativeText);
}

QToolButton* button(const QString& text, const QIcon& icon, const QString& help, QWidget* parent) {
    auto* control = new QToolButton(parent);
    control->setText(text);
    control->setIcon(icon);
    control->setToolTip(help);
    control->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    control->setAutoRaise(true);
    // A click leaves the keyboard focus where it was. A focused button would take the Space key as
    // a press of itself, whichever button was clicked last.
    control->setFocusPolicy(Qt::NoFocus);
    return control;
}

} // namespace

EditorToolbar::EditorToolbar(EditorSession& session, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , record_(button(QStringLiteral("Record"), editorStyle::recordIcon(),
                     QStringLiteral("Start recording (%1)").arg(shortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_R)),
                     this))
    , stop_(button(QStringLiteral("Stop"),
                   editorStyle::icon("media-playback-stop", QStyle::SP_MediaStop, style()),
                   QStringLiteral("Stop recording (%1)").arg(shortcut(Qt::CTRL | Qt::Key_Period)), this))
    , play_(button(QStringLiteral("Play"), {}, QStringLiteral("Play or pause (Space)"), this))
    , export_(button(QStringLiteral("Export"),
                     editorStyle::icon("document-export", QStyle::SP_ArrowUp, style()),
                     QStringLiteral("Export the finished video"), this))
    , exportMenu_(new QMenu(this))
    , save_(button(QStringLiteral("Save"),
                   editorStyle::icon("document-save", QStyle::SP_DialogSaveButton, style()),
                   QStringLiteral("Save project (%1)").arg(shortcut(Qt::CTRL | Qt::Key_S)), this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Three columns of equal share, so the centre group stays centred whatever the sides hold.
    auto* groups = new QGridLayout(this);
    groups->setContentsMargins(4, 2, 4, 2);
    auto* leading = new QHBoxLayout;
    leading->addWidget(record_);
    leading->addWidget(stop_);
    groups->addLayout(leading, 0, 0, Qt::AlignLeft);
    groups->addWidget(play_, 0, 1, Qt::AlignHCenter);
    auto* trailing = new QHBoxLayout;
    trailing->addWidget(export_);
    trailing->addWidget(save_);
    groups->addLayout(trailing, 0, 2, Qt::AlignRight);
    for (int column = 0; column < 3; ++column)
        groups->setColumnStretch(column, 1);

    for (const ExportPreset& preset : ExportPreset::all()) {
        QAction* item = exportMenu_->addAction(exportItemText(preset));
        // The closure keeps a reference to the preset, not a copy, so the elements of
        // ExportPreset::all() must live as long as the menu.
        connect(item, &QAction::triggered, this, [this, &preset] { session_.exportPreset(preset); });
    }
    export_->setMenu(exportMenu_);
    // A click opens the menu at once, which is why export_ has no clicked handler: the export
    // starts from a menu item.
    export_->setPopupMode(QToolButton::InstantPopup);

    connect(record_, &QToolButton::clicked, this, [this] {
        // Clears the previous error before starting; the other way round, an error set during
        // startRecording() would be wiped out.
        session_.setLastError(std::nullopt);
        session_.startRecording();
    });
    connect(stop_, &QToolButton::clicked, this, [this] { session_.stopRecording(); });
    connect(play_, &QToolButton::clicked, this, [this] {
        PlaybackEngine& playback = *session_.playback();
        // Asks the engine at the time of the click instead of trusting the button's text, so
        // playback that was started or stopped elsewhere is toggled correctly.
        if (playback.isPlaying())
            playback.pause();
        else
            playback.play();
    });
    connect(save_, &QToolButton::clicked, this, [this] { session_.save(); });

    connect(&session_, &EditorSession::phaseChanged, this, &EditorToolbar::refresh);
    connect(&session_, &EditorSession::documentChanged, this, &EditorToolbar::refresh);
    connect(session_.playback(), &PlaybackEngine::isPlayingChanged, this, &EditorToolbar::refreshPlaying);
    // Needed for a first correct state: until here all buttons are visible, and the play button
    // has no icon.
    refresh();
    refreshPlaying();
}

QString EditorToolbar::exportItemText(const ExportPreset& preset) {
    // Reads the preset's name as UTF-8. The suffix tells apart the presets that keep transparency.
    QString text = QString::fromStdString(preset.name);
    if (preset.preservesAlpha()) text += QStringLiteral(" (Alpha)");
    return text;
}

void EditorToolbar::refresh() {
    const EditorSession::Phase::Kind phase = session_.phase().kind();
    const bool recording = phase == EditorSession::Phase::Kind::recording;
    // Record and Stop share one place in the row: exactly one of them is shown in any phase.
    record_->setVisible(!recording);
    // In phases other than idle, editing and recording, Record stays visible but greyed out, so a
    // second recording cannot be started from here meanwhile.
    record_->setEnabled(phase == EditorSession::Phase::Kind::idle ||
                        phase == EditorSession::Phase::Kind::editing);
    stop_->setVisible(recording);
    // Depends on the document alone, not on the phase: if one is open while recording, Play,
    // Export and Save stay visible beside Stop.
    const bool open = session_.document().has_value();
    play_->setVisible(open);
    export_->setVisible(open);
    save_->setVisible(open);
}

void EditorToolbar::refreshPlaying() {
    const bool playing = session_.playback()->isPlaying();
    // The text names what a click will do next, not the current state: "Pause" while playing.
    play_->setText(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    play_->setIcon(playing ? editorStyle::icon("media-playback-pause", QStyle::SP_MediaPause, style())
                           : editorStyle::icon("media-playback-start", QStyle::SP_MediaPlay, style()));
}

} // namespace ostraline
