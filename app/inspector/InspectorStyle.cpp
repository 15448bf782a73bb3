/*
 * Gives labels their font and text colour, with the values themselves taken from the editor's
 * shared style and colour functions. note() and readout() return labels that belong to the parent
 * passed in.
 */
#include "inspector/InspectorStyle.hpp"

#include "editor/EditorColours.hpp"
#include "editor/EditorStyle.hpp"

#include <QLabel>
#include <QPalette>

namespace ostraline::inspectorStyle {

namespace {

// Changes one role in a copy of the label's palette and sets it back, so its other colours stay.
void setTextColour(QLabel& label, const QColor& colour) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

} // namespace

QFont captionFont(const QFont& base) {
    return editorStyle::caption(base);
}

QFont readoutFont(const QFont& base) {
    return editorStyle::monospacedCaption(base);
}

QColor secondaryText(const QWidget& widget) {
    return editorColours::secondary(widget.palette());
}

QColor warningText() {
    return editorColours::orange();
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

// Replaces the colour only, so a label from note() keeps its caption font and word wrap.
void setWarning(QLabel& label) {
    setTextColour(label, warningText());
}

} // namespace ostraline::inspectorStyle
