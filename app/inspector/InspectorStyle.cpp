#include "inspector/InspectorStyle.hpp"

#include <QFontDatabase>
#include <QLabel>
#include <QPalette>
#include <algorithm>

namespace ostraline::inspectorStyle {

namespace {

void setTextColour(QLabel& label, const QColor& colour) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

} // namespace

QFont captionFont(const QFont& base) {
    QFont font = base;
    if (base.pointSizeF() > 0)
        font.setPointSizeF(std::max(7.0, base.pointSizeF() * 0.85));
    else if (base.pixelSize() > 0)
        font.setPixelSize(std::max(9, base.pixelSize() * 85 / 100));
    return font;
}

QFont readoutFont(const QFont& base) {
    // Qt 6.4 cannot ask a proportional face for its tabular figures: take the fixed-pitch face.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont caption = captionFont(base);
    if (caption.pointSizeF() > 0)
        font.setPointSizeF(caption.pointSizeF());
    else
        font.setPixelSize(caption.pixelSize());
    return font;
}

QColor secondaryText(const QWidget& widget) {
    QColor colour = widget.palette().color(QPalette::WindowText);
    colour.setAlphaF(0.55f);
    return colour;
}

QColor warningText() {
    return QColor(255, 149, 0);
}

QLabel* note(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(captionFont(label->font()));
    setTextColour(*label, secondaryText(*label));
    return label;
}

QLabel* readout(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(readoutFont(label->font()));
    setTextColour(*label, secondaryText(*label));
    return label;
}

void setWarning(QLabel& label) {
    setTextColour(label, warningText());
}

} // namespace ostraline::inspectorStyle
