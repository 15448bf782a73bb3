#pragma once
// The screen of the exporting phase: a progress bar labelled "Exporting…", 280 points wide, and the
// percentage below it in digits of one width.
//
// GUI thread.

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace ostraline {

class ExportProgressScreen : public QWidget {
    Q_OBJECT
public:
    // The bar's steps from 0 to the whole.
    static constexpr int steps = 1000;

    explicit ExportProgressScreen(QWidget* parent = nullptr);

    // Shows a progress from 0 to 1; a value that is not a finite number shows as 0.
    void setProgress(double progress);

    // The whole percent of a progress, truncated ("41%" for 0.416, "99%" for 0.999); "0%" for a
    // value that is not a finite number.
    static QString percentageText(double progress);

    QLabel* titleLabel() const { return title_; }
    QProgressBar* bar() const { return bar_; }
    QLabel* percentageLabel() const { return percentage_; }

private:
    QLabel* title_;
    QProgressBar* bar_;
    QLabel* percentage_;
};

} // namespace ostraline
