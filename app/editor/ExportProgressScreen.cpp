/*
 * Shows one progress value twice, as a bar and as a percentage, with setProgress updating both;
 * the bar is limited to its range while the text follows the value as given.
 */
#include "editor/ExportProgressScreen.hpp"

#include "editor/EditorStyle.hpp"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace ostraline {

ExportProgressScreen::ExportProgressScreen(QWidget* parent)
    : QWidget(parent)
    , title_(new QLabel(QStringLiteral("Exporting…"), this))
    , bar_(new QProgressBar(this))
    , percentage_(new QLabel(this)) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    column->addStretch(1);

    // The bar's own label stands above it, as a titled progress view does.
    auto* labelled = new QVBoxLayout;
    labelled->setSpacing(6);
    labelled->addWidget(title_);
    bar_->setRange(0, steps);
    bar_->setTextVisible(false);
    bar_->setFixedWidth(280);
    labelled->addWidget(bar_);
    column->addLayout(labelled);
    column->setAlignment(labelled, Qt::AlignHCenter);

    percentage_->setFont(editorStyle::monospacedCaption(font()));
    editorStyle::secondary(percentage_);
    column->addWidget(percentage_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    setProgress(0);
}

void ExportProgressScreen::setProgress(double progress) {
    // Finiteness is checked first because clamp lets NaN through and lround has no defined result
    // for it. 0.416 sets the bar to step 416 of 1000.
    const double shown = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    bar_->setValue(static_cast<int>(std::lround(shown * steps)));
    // Gets the unclamped value: 1.5 fills the bar and reads "150%".
    percentage_->setText(percentageText(progress));
}

QString ExportProgressScreen::percentageText(double progress) {
    if (!std::isfinite(progress)) return QStringLiteral("0%");
    // Formatted as a real number, so a progress far outside 0 … 1 cannot overflow an integer.
    const double whole = std::trunc(progress * 100);
    // Truncating a small negative such as -0.4 gives negative zero, which could print as "-0"; the
    // comparison replaces it with plain zero.
    return QString::number(whole == 0 ? 0.0 : whole, 'f', 0) + QLatin1Char('%');
}

} // namespace ostraline
