/*
 * Builds a row of checkable buttons whose exclusive group holds all the state: a button's id is
 * its segment index, and the checked id is the current index. A click passes from the group
 * straight out as activated(), while setCurrentIndex() checks a button without a click and so
 * reports nothing.
 */
#include "inspector/SegmentedPicker.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace ostraline {

SegmentedPicker::SegmentedPicker(QWidget* parent)
    : QWidget(parent)
    , group_(new QButtonGroup(this))
    , layout_(new QHBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    group_->setExclusive(true);
    // A click on the segment that is already checked is reported too.
    connect(group_, &QButtonGroup::idClicked, this, &SegmentedPicker::activated);
}

void SegmentedPicker::addSegment(const QString& label, const QIcon& icon) {
    auto* button = new QToolButton(this);
    button->setText(label);
    button->setCheckable(true);
    button->setAutoRaise(false);
    // Segments grow with the row and may come down to their text in a narrow panel.
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The label plus room around it; an icon adds its width and a gap. A 40 px label with a 16 px
    // icon needs 40 + 14 + 16 + 4 = 74.
    int least = button->fontMetrics().horizontalAdvance(label) + 14;
    if (!icon.isNull()) {
        button->setIcon(icon);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        least += button->iconSize().width() + 4;
    } else {
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    button->setMinimumWidth(least);
    // count() is read before the button joins, so ids run 0, 1, 2 in the order of adding.
    group_->addButton(button, count());
    layout_->addWidget(button);
}

int SegmentedPicker::count() const {
    return static_cast<int>(group_->buttons().size());
}

int SegmentedPicker::currentIndex() const {
    return group_->checkedId();
}

void SegmentedPicker::setCurrentIndex(int index) {
    if (QAbstractButton* button = group_->button(index)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked: lift the rule to clear it.
    if (QAbstractButton* checked = group_->checkedButton()) {
        group_->setExclusive(false);
        checked->setChecked(false);
        group_->setExclusive(true);
    }
}

QAbstractButton* SegmentedPicker::segment(int index) const {
    return group_->button(index);
}

} // namespace ostraline
