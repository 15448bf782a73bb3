/*
 * Turns a pick in a combo box into an edit of the project's device frame, and shows the stored
 * frame back. Each item carries a preset's id as its data, and that id is the link in both
 * directions: a pick looks the preset up by it, and refresh() finds the item by it. refresh() also
 * works out the letterbox note again from the project it is given.
 */
#include "inspector/DeviceSection.hpp"

#include "inspector/InspectorStyle.hpp"
#include "session/EditorSession.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QSignalBlocker>
#include <QStyle>

namespace ostraline {

std::optional<QString> DeviceSection::letterboxNote(const Project& project) {
    const auto& frame = project.canvas.deviceFrame;
    const Size size = project.source.size;
    // Zero height is turned away before the division below; 1920 by 1080 gives 1.777…, which the
    // note prints as "1.78:1".
    if (!frame || size.height == 0) return std::nullopt;
    const double aspect = size.width / size.height;
    if (!frame->mismatches(aspect)) return std::nullopt;
    return QString::asprintf("Recording is %.2f:1, this screen is %s \u2014 it will letterbox.", aspect,
                             frame->screenAspectDescription().c_str());
}

DeviceSection::DeviceSection(EditorSession& session, QWidget* parent)
    : InspectorSection(QStringLiteral("Device"), parent)
    , session_(session)
    , frame_(new QComboBox(this)) {
    frame_->addItem(QStringLiteral("None"), QString());
    for (const DeviceFrame& preset : DeviceFrame::all())
        frame_->addItem(QString::fromStdString(preset.name), QString::fromStdString(preset.id));
    addRow(QStringLiteral("Frame"), frame_);
    // activated comes from the user's choice, not from setCurrentIndex(), so showing a project
    // does not write it back.
    connect(frame_, &QComboBox::activated, this, [this](int index) {
        const std::string tag = frame_->itemData(index).toString().toStdString();
        // Stays empty when no preset has the item's id, and the edit then clears the frame; this
        // is how "None" works.
        std::optional<DeviceFrame> chosen;
        for (const DeviceFrame& preset : DeviceFrame::all()) {
            if (preset.id == tag) {
                chosen = preset;
                break;
            }
        }
        // The edit holds chosen by reference, so it has to run before this handler returns.
        session_.editProject([&chosen](Project& project) { project.canvas.deviceFrame = chosen; });
    });

    noteRow_ = new QWidget(this);
    auto* noteLayout = new QHBoxLayout(noteRow_);
    noteLayout->setContentsMargins(0, 0, 0, 0);
    auto* symbol = new QLabel(noteRow_);
    const QIcon icon = QIcon::fromTheme(QStringLiteral("zoom-fit-best"),
                                        style()->standardIcon(QStyle::SP_MessageBoxWarning));
    // The symbol is as tall as a line of the caption font, to match the note beside it.
    const int side = QFontMetrics(inspectorStyle::captionFont(font())).height();
    symbol->setPixmap(icon.pixmap(side, side));
    symbol->setAlignment(Qt::AlignTop);
    noteLayout->addWidget(symbol);
    noteText_ = inspectorStyle::note({}, noteRow_);
    inspectorStyle::setWarning(*noteText_);
    noteLayout->addWidget(noteText_, 1);
    addRow(noteRow_);
}

void DeviceSection::refresh(const Project& project) {
    const auto& frame = project.canvas.deviceFrame;
    {
        const QSignalBlocker quiet(frame_);
        // A stored device that no preset carries selects nothing.
        frame_->setCurrentIndex(frame_->findData(frame ? QString::fromStdString(frame->id) : QString()));
    }
    const std::optional<QString> note = letterboxNote(project);
    noteText_->setText(note.value_or(QString()));
    setRowShown(noteRow_, note.has_value());
}

} // namespace ostraline
