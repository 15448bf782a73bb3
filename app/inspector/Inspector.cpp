/*
 * Holds a picker above a single page widget and swaps that page when the tab changes. A pick by
 * the user and a call from code both go through setTab(), which moves the picker, puts a new page
 * in the old one's place, deletes the old one and then emits tabChanged. A tab's enum value
 * doubles as its picker index, so allTabs must list the tabs in enum order.
 */
#include "inspector/Inspector.hpp"

#include "inspector/AudioInspector.hpp"
#include "inspector/ScreenInspector.hpp"
#include "inspector/SegmentedPicker.hpp"

#include <QFrame>
#include <QIcon>
#include <QStyle>
#include <QVBoxLayout>

namespace ostraline {

QString Inspector::tabText(Tab tab) {
    switch (tab) {
    case Tab::screen:
        return QStringLiteral("screen");
    case Tab::audio:
        return QStringLiteral("audio");
    }
    // Reached only by a value outside the enum; segmentTitle() checks for the empty text before it
    // touches the first letter.
    return {};
}

QString Inspector::segmentTitle(Tab tab) {
    QString title = tabText(tab);
    if (!title.isEmpty()) title[0] = title[0].toTitleCase();
    return title;
}

QString Inspector::segmentIconName(Tab tab) {
    switch (tab) {
    case Tab::screen:
        return QStringLiteral("video-display");
    case Tab::audio:
        return QStringLiteral("audio-volume-high");
    }
    return {};
}

namespace {

// Where the desktop's icon theme has no such icon.
QStyle::StandardPixmap segmentFallback(Inspector::Tab tab) {
    return tab == Inspector::Tab::screen ? QStyle::SP_ComputerIcon : QStyle::SP_MediaVolume;
}

} // namespace

Inspector::Inspector(EditorSession& session, Tab tab, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , tab_(tab)
    , picker_(new SegmentedPicker(this))
    , layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    for (Tab each : allTabs)
        picker_->addSegment(
            segmentTitle(each),
            QIcon::fromTheme(segmentIconName(each), style()->standardIcon(segmentFallback(each))));
    auto* pickerRow = new QWidget(this);
    auto* pickerLayout = new QVBoxLayout(pickerRow);
    pickerLayout->setContentsMargins(10, 10, 10, 10);
    pickerLayout->addWidget(picker_);
    layout_->addWidget(pickerRow);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout_->addWidget(divider);

    // Done before the connection below, so this first selection cannot reach setTab().
    picker_->setCurrentIndex(static_cast<int>(tab_));
    page_ = makePage(tab_);
    layout_->addWidget(page_, 1);

    connect(picker_, &SegmentedPicker::activated, this,
            [this](int index) { setTab(allTabs.at(static_cast<std::size_t>(index))); });
}

void Inspector::setTab(Tab tab) {
    // Comes before the early return, so the picker agrees with the tab even when the page stays.
    picker_->setCurrentIndex(static_cast<int>(tab));
    if (tab == tab_) return;
    tab_ = tab;
    // The page is not the sender (the picker is), so it can go at once.
    QWidget* old = page_;
    // The old page must still be in the layout when replaceWidget() looks for it, so it is deleted
    // only after the swap.
    page_ = makePage(tab_);
    layout_->replaceWidget(old, page_);
    delete old;
    // Emitted last, so listeners already find the new tab and page.
    emit tabChanged();
}

QWidget* Inspector::makePage(Tab tab) {
    switch (tab) {
    case Tab::screen:
        return new ScreenInspector(session_, this);
    case Tab::audio:
        return new AudioInspector(session_, this);
    }
    return new QWidget(this);
}

// makePage() builds a ScreenInspector for this tab, which is what makes the static_cast valid.
ScreenInspector* Inspector::screenPage() const {
    return tab_ == Tab::screen ? static_cast<ScreenInspector*>(page_) : nullptr;
}

} // namespace ostraline
