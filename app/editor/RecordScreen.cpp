/*
 * Lays out a centred column of heading, source boxes, buttons and shortcut hint, and ties it to
 * the session, which holds the actual choices. A click writes to the session, and the session's
 * change signals lead back to refresh(), which sets the boxes from it. The widgets are children of
 * the screen, so Qt deletes them together with it.
 */
#include "editor/RecordScreen.hpp"

#include "editor/EditorColours.hpp"
#include "editor/EditorStyle.hpp"
#include "editor/RecordSymbol.hpp"
#include "session/EditorSession.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace ostraline {

RecordScreen::RecordScreen(EditorSession& session, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , title_(new QLabel(QStringLiteral("Record your screen"), this))
    , description_(new QLabel(QStringLiteral("Ostraline adds the camera moves, cursor and framing.\n"
                                             "Everything renders on this computer."),
                              this))
    , systemAudio_(new QCheckBox(QStringLiteral("System audio"), this))
    , microphone_(new QCheckBox(QStringLiteral("Microphone"), this))
    , start_(new QPushButton(QStringLiteral("Start Recording"), this))
    , open_(new QPushButton(QStringLiteral("Open Project…"), this))
    , hint_(new QLabel(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R).toString(QKeySequence::NativeText),
                       this)) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(28);
    // This stretch and the one at the end share the spare height, which keeps the content in the
    // middle.
    column->addStretch(1);

    auto* header = new QVBoxLayout;
    header->setSpacing(10);
    // The fields not set here keep their defaults: no backdrop, not filled and no pulse, so this
    // is a still ring around a disc.
    RecordSymbol::Look look;
    look.size = 52;
    look.colour = editorColours::accent(palette());
    auto* symbol = new RecordSymbol(look, this);
    header->addWidget(symbol, 0, Qt::AlignHCenter);
    title_->setFont(editorStyle::sized(font(), 24, QFont::DemiBold));
    header->addWidget(title_, 0, Qt::AlignHCenter);
    description_->setFont(editorStyle::callout(font()));
    description_->setAlignment(Qt::AlignHCenter);
    editorStyle::secondary(description_);
    header->addWidget(description_, 0, Qt::AlignHCenter);
    column->addLayout(header);

    auto* sources = new QHBoxLayout;
    sources->setSpacing(22);
    sources->addStretch(1);
    for (QCheckBox* box : {systemAudio_, microphone_}) {
        box->setFont(editorStyle::callout(font()));
        sources->addWidget(box);
    }
    sources->addStretch(1);
    microphone_->setToolTip(QStringLiteral("Recorded to its own track."));
    column->addLayout(sources);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    actions->addStretch(1);
    start_->setIcon(editorStyle::recordIcon());
    editorStyle::prominent(start_, 160);
    editorStyle::large(open_, 120);
    actions->addWidget(start_);
    actions->addWidget(open_);
    actions->addStretch(1);
    column->addLayout(actions);

    hint_->setFont(editorStyle::monospacedCaption(font()));
    editorStyle::tertiary(hint_);
    column->addWidget(hint_, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // Written only when the user ticks a box; the session's changes come back through refresh().
    connect(systemAudio_, &QCheckBox::clicked, this,
            [this](bool on) { session_.setCapturesSystemAudio(on); });
    connect(microphone_, &QCheckBox::clicked, this, [this](bool on) { session_.setCapturesMicrophone(on); });
    connect(start_, &QPushButton::clicked, this, [this] {
        // Cleared before the start, not after it, so that an error set while starting is not
        // wiped.
        session_.setLastError(std::nullopt);
        session_.startRecording();
    });
    connect(open_, &QPushButton::clicked, this, [this] { session_.open(); });
    connect(&session_, &EditorSession::capturesSystemAudioChanged, this, &RecordScreen::refresh);
    connect(&session_, &EditorSession::capturesMicrophoneChanged, this, &RecordScreen::refresh);
    // The signals report later changes only, so the first state has to be read here.
    refresh();
}

// Sets both boxes whichever of the two signals came. setChecked() emits toggled but not clicked,
// so the handlers that write to the session do not run from here; the blockers keep toggled quiet
// as well until the method returns.
void RecordScreen::refresh() {
    const QSignalBlocker quietSystem(systemAudio_);
    const QSignalBlocker quietMicrophone(microphone_);
    systemAudio_->setChecked(session_.capturesSystemAudio());
    microphone_->setChecked(session_.capturesMicrophone());
}

} // namespace ostraline
