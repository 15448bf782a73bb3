/*
 * Shows the pulsing symbol, a heading, a note and a stop button in a centred column, and passes
 * both the button and the Escape shortcut on to the session. It keeps no recording state of its
 * own and does not hide or change itself on a stop.
 */
#include "editor/RecordingScreen.hpp"

#include "editor/EditorStyle.hpp"
#include "editor/RecordSymbol.hpp"
#include "session/EditorSession.hpp"

#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace ostraline {
namespace {

// The backdrop is wider than the symbol, so it sets the widget's size: 108 on each side, with (108
// - 52) / 2 = 28 of wash showing around the symbol.
RecordSymbol::Look pulsingLook() {
    RecordSymbol::Look look;
    look.size = 52;
    look.colour = editorStyle::red();
    look.backdrop = 108;
    look.backdropOpacity = 0.14;
    look.filled = true;
    look.pulses = true;
    return look;
}

} // namespace

RecordingScreen::RecordingScreen(EditorSession& session, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , symbol_(new RecordSymbol(pulsingLook(), this))
    , title_(new QLabel(QStringLiteral("Recording"), this))
    , note_(new QLabel(QStringLiteral("This window is recorded too: move it aside or minimise it."), this))
    , stop_(new QPushButton(QStringLiteral("Stop"), this))
    , escape_(new QShortcut(QKeySequence(Qt::Key_Escape), this)) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(18);
    column->addStretch(1);
    column->addWidget(symbol_, 0, Qt::AlignHCenter);
    title_->setFont(editorStyle::sized(font(), 20, QFont::Medium));
    column->addWidget(title_, 0, Qt::AlignHCenter);
    note_->setFont(editorStyle::callout(font()));
    editorStyle::secondary(note_);
    column->addWidget(note_, 0, Qt::AlignHCenter);
    stop_->setIcon(editorStyle::icon("media-playback-stop", QStyle::SP_MediaStop, style()));
    editorStyle::prominent(stop_, 120);
    column->addWidget(stop_, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // The shortcut belongs to this screen, so Escape stops only while the screen shows.
    escape_->setContext(Qt::WindowShortcut);
    connect(stop_, &QPushButton::clicked, this, [this] { session_.stopRecording(); });
    // Escape calls the session directly instead of clicking the button, so disabling the button
    // alone would not hold Escape back.
    connect(escape_, &QShortcut::activated, this, [this] { session_.stopRecording(); });
}

} // namespace ostraline
