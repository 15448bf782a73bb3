/*
 * Puts the rows of a derived section into one QFormLayout, which is also where setRowShown() finds
 * them again by their field.
 */
#include "inspector/InspectorSection.hpp"

#include "editor/ContinuousSlider.hpp"
#include "inspector/InspectorStyle.hpp"

#include <QFormLayout>
#include <QLabel>

namespace ostraline {

InspectorSection::InspectorSection(const QString& title, QWidget* parent)
    : QGroupBox(title, parent)
    , rows_(new QFormLayout(this)) {
    rows_->setContentsMargins(8, 8, 8, 8);
    rows_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // A field too wide to sit beside its label in a narrow panel goes below it.
    rows_->setRowWrapPolicy(QFormLayout::WrapLongRows);
    rows_->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void InspectorSection::addRow(const QString& label, QWidget* field) {
    auto* title = new QLabel(label, this);
    // Keeps a label that looks like markup from being read as rich text.
    title->setTextFormat(Qt::PlainText);
    rows_->addRow(title, field);
}

void InspectorSection::addRow(QWidget* wide) {
    rows_->addRow(wide);
}

QLabel* InspectorSection::addNote(const QString& text) {
    QLabel* note = inspectorStyle::note(text, this);
    rows_->addRow(note);
    return note;
}

ContinuousSlider* InspectorSection::addSlider(const QString& title, double minimum, double maximum,
                                              std::function<void(double)> set) {
    auto* slider = new ContinuousSlider(this);
    // The range is set before the connection is made, so setting it cannot call the setter.
    slider->setRange(minimum, maximum);
    slider->setAccessibleName(title);
    // The section is the connection's context object, so the setter is no longer called once the
    // section is destroyed.
    connect(slider, &ContinuousSlider::valueMoved, this, std::move(set));
    addRow(title, slider);
    return slider;
}

// The field must be a widget added to this form itself, not one nested inside a row's widget; its
// label, if it has one, is shown or hidden with it.
void InspectorSection::setRowShown(QWidget* field, bool shown) {
    rows_->setRowVisible(field, shown);
}

} // namespace ostraline
