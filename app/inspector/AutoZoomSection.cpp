/*
 * Offers the zoom style, a button leading to the zoom list and a button that runs the director
 * again. User actions go straight to the session or to the showZooms callback; what the section
 * displays is set only in refresh(), from the project passed in. The picker knows segments by
 * index alone, so the styles array translates between index and style in both directions.
 */
#include "inspector/AutoZoomSection.hpp"

#include "inspector/InspectorStyle.hpp"
#include "inspector/SegmentedPicker.hpp"
#include "session/EditorSession.hpp"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace ostraline {

namespace {

// The position in this array is the segment's index: the constructor adds segments in this order,
// and both the activated handler and refresh() rely on it.
constexpr auto styles = allCases<CameraTrack::Style>();

QString text(std::string_view utf8) {
    // The length is passed because a string_view need not end in a null character.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// A label inside a button: drawn by it, never taking its clicks.
QLabel* passive(QLabel* label) {
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

AutoZoomSection::AutoZoomSection(EditorSession& session, std::function<void()> showZooms, QWidget* parent)
    : InspectorSection(QStringLiteral("Auto-zoom"), parent)
    , session_(session)
    , style_(new SegmentedPicker(this)) {
    for (CameraTrack::Style style : styles)
        style_->addSegment(text(displayName(style)));
    addRow(QStringLiteral("Style"), style_);
    connect(style_, &SegmentedPicker::activated, this, [this](int index) {
        // Checked before the cast, since a negative index would turn into a huge unsigned one.
        if (index < 0 || index >= static_cast<int>(styles.size())) return;
        session_.setZoomStyle(styles[static_cast<std::size_t>(index)]);
    });
    styleNote_ = addNote();

    zooms_ = new QPushButton(this);
    zooms_->setFlat(true);
    zooms_->setToolTip(QStringLiteral("Edit every zoom, with exact start and end times"));
    // The visible caption is a label inside the button, whose own text is empty, so the name for
    // assistive tools is set explicitly.
    zooms_->setAccessibleName(QStringLiteral("Zooms"));
    auto* inside = new QHBoxLayout(zooms_);
    inside->setContentsMargins(6, 0, 6, 0);
    const int side = QFontMetrics(font()).height();
    auto* symbol = passive(new QLabel(zooms_));
    symbol->setPixmap(QIcon::fromTheme(QStringLiteral("view-list-details"),
                                       style()->standardIcon(QStyle::SP_FileDialogListView))
                          .pixmap(side, side));
    inside->addWidget(symbol);
    inside->addWidget(passive(new QLabel(QStringLiteral("Zooms"), zooms_)));
    inside->addStretch(1);
    count_ = passive(new QLabel(zooms_));
    QPalette secondary = count_->palette();
    secondary.setColor(QPalette::WindowText, inspectorStyle::secondaryText(*count_));
    count_->setPalette(secondary);
    inside->addWidget(count_);
    auto* chevron = passive(new QLabel(QStringLiteral("\u203a"), zooms_));
    chevron->setFont(inspectorStyle::captionFont(chevron->font()));
    QPalette tertiary = chevron->palette();
    QColor faint = tertiary.color(QPalette::WindowText);
    faint.setAlphaF(0.3f);
    tertiary.setColor(QPalette::WindowText, faint);
    chevron->setPalette(tertiary);
    inside->addWidget(chevron);
    // QPushButton takes its size hint from its own text and icon, not from a layout inside it, so
    // the height is set by hand: with a font 16 pixels high the row is at least 28.
    zooms_->setMinimumHeight(side + 12);
    addRow(zooms_);
    connect(zooms_, &QPushButton::clicked, this, [showZooms = std::move(showZooms)] {
        // Calling an empty std::function would throw, so a section built without a callback just
        // ignores the click.
        if (showZooms) showZooms();
    });

    regenerate_ = new QPushButton(QStringLiteral("Regenerate"), this);
    regenerate_->setToolTip(QStringLiteral("Re-run the director. Zooms you have edited are kept."));
    addRow(regenerate_);
    connect(regenerate_, &QPushButton::clicked, this, [this] { session_.regenerateZoom(); });
}

void AutoZoomSection::refresh(const Project& project) {
    const CameraTrack::Style current = project.camera.style;
    // Stays -1 when the stored style is not among the listed ones.
    int index = -1;
    for (std::size_t i = 0; i < styles.size(); ++i)
        if (styles[i] == current) index = static_cast<int>(i);
    style_->setCurrentIndex(index);
    styleNote_->setText(text(summary(current)));
    count_->setText(QString::asprintf("%lld", static_cast<long long>(project.camera.beats.size())));
}

} // namespace ostraline
