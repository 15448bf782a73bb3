#pragma once
// A row of joined, mutually exclusive buttons, one per choice (the inspector's tab picker and its
// two-to-four-way choices). setCurrentIndex() never reports; activated() reports a choice the user
// clicks, with its index.
//
// GUI thread.

#include <QIcon>
#include <QString>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QAbstractButton;

namespace ostraline {

class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedPicker(QWidget* parent = nullptr);

    // Appends a segment; an icon is shown beside the label when it is not null.
    void addSegment(const QString& label, const QIcon& icon = {});
    int count() const;
    // The checked segment, or -1.
    int currentIndex() const;
    // Checks segment `index`; -1 (or an index out of range) leaves none checked.
    void setCurrentIndex(int index);
    QAbstractButton* segment(int index) const;

signals:
    void activated(int index);

private:
    QButtonGroup* group_;
    QHBoxLayout* layout_;
};

} // namespace ostraline
