/*
 * Edits the canvas's ratio, content mode and anchor through the session, while refresh() copies
 * the stored values into the controls. The pickers carry no data with their items: an index is a
 * position in the shapes or modes array, so items must be added in array order. Each slider
 * supplies one coordinate of the anchor and takes the other from shownAnchor_, which refresh()
 * sets from the project shown.
 */
#include "inspector/FormatSection.hpp"

#include "editor/ContinuousSlider.hpp"
#include "inspector/InspectorStyle.hpp"
#include "inspector/SegmentedPicker.hpp"
#include "session/EditorSession.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace ostraline {

namespace {

// A string_view need not end in a null character, so its length is passed along.
QString text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

constexpr auto shapes = allCases<AspectRatio>();
constexpr auto modes = allCases<ContentMode>();

// Gives -1 for a value not in the array, which leaves the combo box with nothing selected.
template <class E, std::size_t N> int indexOf(const std::array<E, N>& cases, E value) {
    for (std::size_t i = 0; i < N; ++i)
        if (cases[i] == value) return static_cast<int>(i);
    return -1;
}

} // namespace

QString FormatSection::anchorReadout(Point anchor) {
    return QString::asprintf("%.0f%% across, %.0f%% down", anchor.x * 100, anchor.y * 100);
}

FormatSection::FormatSection(EditorSession& session, QWidget* parent)
    : InspectorSection(QStringLiteral("Format"), parent)
    , session_(session)
    , shape_(new QComboBox(this))
    , framing_(new SegmentedPicker(this)) {
    for (AspectRatio ratio : shapes)
        shape_->addItem(text(displayName(ratio)));
    addRow(QStringLiteral("Shape"), shape_);
    connect(shape_, &QComboBox::activated, this, [this](int index) {
        // Checked before the cast, since -1 would turn into a huge unsigned index.
        if (index < 0 || index >= static_cast<int>(shapes.size())) return;
        const AspectRatio ratio = shapes[static_cast<std::size_t>(index)];
        session_.editProject([ratio](Project& project) { project.canvas.ratio = ratio; });
    });

    for (ContentMode mode : modes)
        framing_->addSegment(text(displayName(mode)));
    addRow(QStringLiteral("Framing"), framing_);
    connect(framing_, &SegmentedPicker::activated, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(modes.size())) return;
        const ContentMode mode = modes[static_cast<std::size_t>(index)];
        session_.editProject([mode](Project& project) { project.canvas.contentMode = mode; });
    });
    framingNote_ = addNote();

    // With (0.5, 0.8) shown, moving this slider to 0.2 writes (0.2, 0.8).
    across_ = addSlider(QStringLiteral("Across"), 0, 1, [this](double x) {
        writeAnchor({x, shownAnchor_.y});
    });
    down_ = addSlider(QStringLiteral("Down"), 0, 1, [this](double y) { writeAnchor({shownAnchor_.x, y}); });

    anchorRow_ = new QWidget(this);
    auto* anchorLayout = new QHBoxLayout(anchorRow_);
    anchorLayout->setContentsMargins(0, 0, 0, 0);
    anchorReadout_ = inspectorStyle::readout(anchorRow_);
    anchorLayout->addWidget(anchorReadout_);
    anchorLayout->addStretch(1);
    centre_ = new QPushButton(QStringLiteral("Centre"), anchorRow_);
    centre_->setFont(inspectorStyle::captionFont(centre_->font()));
    anchorLayout->addWidget(centre_);
    addRow(anchorRow_);
    connect(centre_, &QPushButton::clicked, this, [this] { writeAnchor({0.5, 0.5}); });

    anchorNote_ = addNote(QStringLiteral("Where the frame sits when the camera is idle. Zooms take over."));
    addNote(QStringLiteral("The preview is composed at this shape. Exports below match it."));
}

void FormatSection::writeAnchor(Point anchor) {
    session_.editProject([anchor](Project& project) { project.canvas.contentAnchor = anchor; });
}

void FormatSection::refresh(const Project& project) {
    const Canvas& canvas = project.canvas;
    // Has to be kept current, or moving one slider would write an old value for the other
    // coordinate.
    shownAnchor_ = canvas.contentAnchor;
    {
        // Holds back the combo box's signals until the end of this block, so showing a project
        // does not look like a change.
        const QSignalBlocker quiet(shape_);
        shape_->setCurrentIndex(indexOf(shapes, canvas.ratio));
    }
    framing_->setCurrentIndex(indexOf(modes, canvas.contentMode));
    framingNote_->setText(text(summary(canvas.contentMode)));

    const bool fill = canvas.contentMode == ContentMode::fill;
    // The casts give the braced list one element type, QWidget*, without which the loop would not
    // compile.
    for (QWidget* row : {static_cast<QWidget*>(across_), static_cast<QWidget*>(down_), anchorRow_,
                         static_cast<QWidget*>(anchorNote_)})
        setRowShown(row, fill);
    // Set even while the rows are hidden, so they are right when the mode returns to fill.
    across_->setValue(canvas.contentAnchor.x);
    down_->setValue(canvas.contentAnchor.y);
    anchorReadout_->setText(anchorReadout(canvas.contentAnchor));
}

} // namespace ostraline
