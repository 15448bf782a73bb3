/*
 * Makes two buttons for each built-in preset up front, one for each list, and afterwards only
 * shows or hides them to follow the session's answer on which presets match. A click hands the
 * button's own copy of its preset to the session. Both showSession() and setOtherShapesExpanded()
 * decide whether the folded block is seen, which takes mismatched presets as well as a checked
 * disclosure button. A preset button draws its content with labels in a layout, so its size hints
 * come from that layout.
 */
#include "inspector/ExportSection.hpp"

#include "inspector/InspectorStyle.hpp"
#include "inspector/SymbolLabel.hpp"
#include "session/EditorSession.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ostraline {

namespace {

// Presets are compared by id alone, so a copy with the same id counts as listed whatever its other
// fields hold.
bool lists(const std::vector<ExportPreset>& presets, const ExportPreset& preset) {
    return std::any_of(presets.begin(), presets.end(),
                       [&](const ExportPreset& each) { return each.id == preset.id; });
}

// A preset's name: whole where there is room, shortened with an ellipsis in the narrowest panel
// so that its row never runs off the side.
class NameLabel : public QLabel {
public:
    NameLabel(const QString& text, QWidget* parent)
        : QLabel(parent)
        , text_(text) {
        setTextFormat(Qt::PlainText);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setText(text_);
    }

    // Measures the whole name, not the text now displayed. Otherwise a shortened label would ask
    // for no more than its shortened width and might not get its full name back when the panel
    // widens.
    QSize sizeHint() const override { return {fullWidth(), QLabel::sizeHint().height()}; }
    // The narrowest width has room for six characters and the ellipsis: "Landscape" may shrink to
    // about the width of "Landsc…".
    QSize minimumSizeHint() const override {
        return {fontMetrics().horizontalAdvance(text_.left(6) + QStringLiteral("…")),
                QLabel::sizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Starts from text_ each time, so widening restores what an earlier resize cut off.
        // Neither hint takes its width from the displayed text, so changing it here does not
        // change the width the label asks for.
        setText(width() >= fullWidth() ? text_ : fontMetrics().elidedText(text_, Qt::ElideRight, width()));
    }

private:
    // The whole name, with a pixel to spare for the rounding of its advance.
    int fullWidth() const { return fontMetrics().horizontalAdvance(text_) + 1; }

    // The whole name; QLabel's own text may be the shortened form.
    QString text_;
};

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // Clicks on the label are the button's.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

// The casts cut a fraction off rather than round it: a width of 1279.9 would read 1279.
QString PresetButton::sizeText(const ExportPreset& preset) {
    return QStringLiteral("%1×%2")
        .arg(static_cast<qlonglong>(preset.size.width))
        .arg(static_cast<qlonglong>(preset.size.height));
}

// The parameter is moved from in the initialiser list, so the body must read preset_ and not
// preset.
PresetButton::PresetButton(ExportPreset preset, bool mismatched, QWidget* parent)
    : QPushButton(parent)
    , preset_(std::move(preset))
    , mismatched_(mismatched) {
    // A push button's width is never below its size hint unless it may shrink.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(6);
    layout->addWidget(new NameLabel(QString::fromStdString(preset_.name), this));
    // badge_ stays null for a preset that does not keep alpha, so users of badge() have to check
    // it.
    if (preset_.preservesAlpha()) {
        badge_ = plainLabel(QStringLiteral("ALPHA"), this);
        QFont font = badge_->font();
        font.setPointSizeF(9);
        font.setWeight(QFont::DemiBold);
        badge_->setFont(font);
        QColor fill = palette().color(QPalette::Highlight);
        // An alpha of 0.18 becomes 46 on the 0 to 255 scale that fill.alpha() gives the style
        // sheet below.
        fill.setAlphaF(0.18f);
        // Half the badge's height, counting the one pixel of padding above and below, which makes
        // the ends round: a text height of 14 gives (14 + 2) / 2 = 8.
        const int radius = (QFontMetrics(font).height() + 2) / 2;
        badge_->setStyleSheet(
            QStringLiteral("QLabel { background-color: rgba(%1, %2, %3, %4); border-radius: %5px; "
                           "padding: 1px 4px 1px 4px; }")
                .arg(fill.red())
                .arg(fill.green())
                .arg(fill.blue())
                .arg(fill.alpha())
                .arg(radius));
        layout->addWidget(badge_);
    }
    // The stretch takes up the spare width, which keeps the name and badge at the left and the
    // pixel size at the right edge.
    layout->addStretch(1);
    size_ = plainLabel(sizeText(preset_), this);
    size_->setFont(inspectorStyle::readoutFont(font()));
    // Inside a button a label draws in the button's text colour.
    const QColor colour = mismatched_ ? inspectorStyle::warningText() : inspectorStyle::secondaryText(*this);
    QPalette colours = size_->palette();
    // Both roles get the colour, so it holds whichever of them the label is drawn with.
    colours.setColor(QPalette::WindowText, colour);
    colours.setColor(QPalette::ButtonText, colour);
    size_->setPalette(colours);
    layout->addWidget(size_);
}

// Takes the larger value in each dimension: a layout hint of 180 by 20 and a button hint of 80 by
// 28 give 180 by 28.
QSize PresetButton::sizeHint() const {
    // The label is the layout inside, not the button's own text.
    return layout()->sizeHint().expandedTo(QPushButton::sizeHint());
}

// Lets the button go below its size hint, down to where the name label is at its shortest. This
// works together with the Preferred policy set in the constructor.
QSize PresetButton::minimumSizeHint() const {
    return layout()->minimumSize();
}

ExportSection::ExportSection(EditorSession& session, QWidget* parent)
    : InspectorSection(QStringLiteral("Export"), parent)
    , session_(session)
    , transparentNote_(new SymbolLabel(QStringLiteral("edit-select-all"), SymbolLabel::Kind::note, this)) {
    transparentNote_->setText(QStringLiteral("Transparent canvas — pick an Alpha export to keep it."));
    addRow(transparentNote_);
    // Hidden until refresh() brings a project, because showSession() does not touch this row.
    setRowShown(transparentNote_, false);
    // Both lists are filled from ExportPreset::all() in its order; later updates change visibility
    // only, so the order on screen never changes.
    for (const ExportPreset& preset : ExportPreset::all()) {
        auto* row = new PresetButton(preset, false, this);
        addRow(row);
        matching_.push_back(row);
    }

    disclosure_ = new QToolButton(this);
    disclosure_->setText(QStringLiteral("Other shapes"));
    disclosure_->setCheckable(true);
    disclosure_->setAutoRaise(true);
    disclosure_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    disclosure_->setArrowType(Qt::RightArrow);
    // A disclosure triangle, not a pressed button, while open.
    disclosure_->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    addRow(disclosure_);
    otherShapes_ = new QWidget(this);
    auto* otherLayout = new QVBoxLayout(otherShapes_);
    otherLayout->setContentsMargins(0, 0, 0, 0);
    for (const ExportPreset& preset : ExportPreset::all()) {
        auto* row = new PresetButton(preset, true, otherShapes_);
        otherLayout->addWidget(row);
        others_.push_back(row);
    }
    otherLayout->addWidget(inspectorStyle::note(
        QStringLiteral("These do not match the preview. The recording is fitted, never cropped."),
        otherShapes_));
    addRow(otherShapes_);
    auto* save = new QPushButton(QStringLiteral("Save Project…"), this);
    addRow(save);

    // The handlers capture the row pointer and read its preset at the click; the rows are children
    // of this section and live as long as it does.
    for (PresetButton* row : matching_)
        connect(row, &QPushButton::clicked, this, [this, row] { session_.exportPreset(row->preset()); });
    for (PresetButton* row : others_)
        connect(row, &QPushButton::clicked, this, [this, row] { session_.exportPreset(row->preset()); });
    // Folded away at first; it remembers while the section lives.
    connect(disclosure_, &QToolButton::toggled, this, &ExportSection::setOtherShapesExpanded);
    connect(save, &QPushButton::clicked, this, [this] { session_.save(); });
    connect(&session_, &EditorSession::documentChanged, this, &ExportSection::showSession);
    // The button is still unchecked here, so this call does not go through toggled; it sets the
    // arrow and hides the block directly. showSession() then gives the rows their first
    // visibility.
    setOtherShapesExpanded(false);
    showSession();
}

// The note follows the project passed in, while the rows follow what session_ answers at this
// moment.
void ExportSection::refresh(const Project& project) {
    setRowShown(transparentNote_, project.canvas.background.isTransparent());
    showSession();
}

void ExportSection::showSession() {
    const std::vector<ExportPreset> matching = session_.matchingPresets();
    const std::vector<ExportPreset> mismatched = session_.mismatchedPresets();
    for (PresetButton* row : matching_)
        setRowShown(row, lists(matching, row->preset()));
    // These rows sit in the box layout of otherShapes_, not in the section's form, so they are
    // hidden directly and not through setRowShown().
    for (PresetButton* row : others_)
        row->setVisible(lists(mismatched, row->preset()));
    setRowShown(disclosure_, !mismatched.empty());
    // The checked state is left alone when there are no mismatched presets, so a block that was
    // open comes back open once there are some again.
    setRowShown(otherShapes_, !mismatched.empty() && disclosure_->isChecked());
}

std::vector<const PresetButton*> ExportSection::matchingRows() const {
    std::vector<const PresetButton*> rows;
    // isVisibleTo() asks whether the row would show if the section did, so the answer is right
    // even before the window is on screen.
    for (const PresetButton* row : matching_)
        if (row->isVisibleTo(this)) rows.push_back(row);
    return rows;
}

std::vector<const PresetButton*> ExportSection::otherRows() const {
    std::vector<const PresetButton*> rows;
    // isHidden() looks at the row's own flag only. isVisibleTo() would leave out every row while
    // the block is folded, because their parent is hidden then.
    for (const PresetButton* row : others_)
        if (!row->isHidden()) rows.push_back(row);
    return rows;
}

bool ExportSection::showsOtherShapes() const {
    return disclosure_->isVisibleTo(this);
}

bool ExportSection::isOtherShapesExpanded() const {
    return disclosure_->isChecked();
}

// A click and a call from code end in the same place: if the state differs, setChecked() emits
// toggled, which calls this again with the states equal, and only that second pass updates the
// arrow and the block.
void ExportSection::setOtherShapesExpanded(bool expanded) {
    if (disclosure_->isChecked() != expanded) {
        disclosure_->setChecked(expanded); // comes back here through toggled
        return;
    }
    disclosure_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    // With the disclosure row hidden there are no mismatched presets to show, so the block stays
    // hidden even when expanded is true.
    setRowShown(otherShapes_, expanded && disclosure_->isVisibleTo(this));
}

} // namespace ostraline
