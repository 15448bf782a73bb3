#pragma once
// A small spinning progress indicator for work of unknown length, beside a caption-font text
// ("Analysing audio…"), 8 pixels apart. It turns only while it is shown.
//
// GUI thread.

#include <QTimer>
#include <QWidget>

class QLabel;

namespace ostraline {

class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(const QString& text, QWidget* parent = nullptr);

    QString text() const;
    bool isSpinning() const { return timer_.isActive(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Spinner;

    Spinner* spinner_;
    QLabel* text_;
    QTimer timer_;
};

} // namespace ostraline
