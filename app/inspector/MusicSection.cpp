/*
 * Keeps two sets of rows, one for a project without a music bed and one for a project with it, and
 * shows one set at a time. Data comes in through refresh(), which hands the stored bed to show();
 * show() keeps a copy in shown_ and fills the controls from it. A change by the user runs the
 * other way: the control's callback calls setBed(), which edits a copy of shown_, hands it to the
 * session and shows the outcome.
 */
#include "inspector/MusicSection.hpp"

#include "editor/ContinuousSlider.hpp"
#include "inspector/DestructiveButton.hpp"
#include "inspector/InspectorStyle.hpp"
#include "session/EditorSession.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace ostraline {

namespace {

// Plain text: the licence advice is not looked up for translation.
const char* const sourcesNote =
    "Bring your own track. Ostraline ships no music — that would mean holding a licence for it. "
    "Free-to-use sources include the YouTube Audio Library, Pixabay Music, Free Music Archive and "
    "ccMixter; check each track's own licence.";

} // namespace

MusicSection::MusicSection(EditorSession& session, QWidget* parent)
    : InspectorSection(QStringLiteral("Music"), parent)
    , session_(session) {
    auto* add = new QPushButton(QStringLiteral("Add Music…"), this);
    addRow(add);
    emptyRows_ = {add, addNote(QString::fromUtf8(sourcesNote))};
    connect(add, &QPushButton::clicked, this, [this] { session_.chooseMusic(); });

    track_ = new QLabel(this);
    track_->setTextFormat(Qt::PlainText); // a file's name
    addRow(QStringLiteral("Track"), track_);
    level_ = bedSlider(QStringLiteral("Level"), &MusicBed::gain, 1);
    duck_ = bedSlider(QStringLiteral("Duck under voice"), &MusicBed::duckUnderVoice, 1);
    fadeIn_ = bedSlider(QStringLiteral("Fade in"), &MusicBed::fadeIn, 5);
    fadeOut_ = bedSlider(QStringLiteral("Fade out"), &MusicBed::fadeOut, 8);
    loops_ = new QCheckBox(QStringLiteral("Loop to fill"), this);
    addRow(loops_);
    auto* remove = new DestructiveButton(QStringLiteral("Remove Music"), this);
    addRow(remove);
    bedRows_ = {track_, level_, duck_, fadeIn_, fadeOut_, loops_, remove};
    // clicked() comes from the user alone, so the setChecked() in show() cannot write the bed
    // back.
    connect(loops_, &QCheckBox::clicked, this,
            [this](bool on) { setBed([on](MusicBed& bed) { bed.loops = on; }); });
    connect(remove, &QPushButton::clicked, this, [this] { session_.setMusic(std::nullopt); });
    // Has to come last: show() walks both row lists. With no bed it returns before it touches the
    // controls.
    show(std::nullopt);
}

// The member pointer lets one callback serve every slider of the bed. It is captured by value
// because the callback outlives this call.
ContinuousSlider* MusicSection::bedSlider(const QString& title, double MusicBed::*field, double maximum) {
    return addSlider(title, 0, maximum,
                     [this, field](double value) { setBed([&](MusicBed& bed) { bed.*field = value; }); });
}

void MusicSection::refresh(const Project& project) {
    show(project.audio.music);
}

// The bed is taken by value, so setBed() can pass a copy of shown_ while shown_ itself is being
// replaced.
void MusicSection::show(std::optional<MusicBed> bed) {
    shown_ = std::move(bed);
    for (QWidget* row : emptyRows_)
        setRowShown(row, !shown_);
    for (QWidget* row : bedRows_)
        setRowShown(row, shown_.has_value());
    if (!shown_) return;
    track_->setText(QString::fromStdString(shown_->name));
    level_->setValue(shown_->gain);
    duck_->setValue(shown_->duckUnderVoice);
    fadeIn_->setValue(shown_->fadeIn);
    fadeOut_->setValue(shown_->fadeOut);
    const QSignalBlocker quiet(loops_);
    loops_->setChecked(shown_->loops);
}

void MusicSection::setBed(const std::function<void(MusicBed&)>& change) {
    if (!shown_) return;
    // The url and start offset, which have no control, go back as they are.
    MusicBed bed = *shown_;
    // The change is made on a local copy, so a refresh() during setMusic() may replace shown_
    // without disturbing it.
    change(bed);
    session_.setMusic(bed);
    // Without a document nothing was stored: the rows keep showing the project's bed.
    show(session_.document() ? std::optional<MusicBed>(std::move(bed)) : std::optional<MusicBed>(shown_));
}

} // namespace ostraline
