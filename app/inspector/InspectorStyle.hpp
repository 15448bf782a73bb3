#pragma once
// How the inspector pages write their small texts: notes in the caption font and the secondary
// colour, warnings in orange, changing numbers with digits of one width. Every label made here
// shows its text as plain text (file and device names come from outside).
//
// GUI thread.

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace ostraline::inspectorStyle {

// The caption font: the widget's font a size smaller.
QFont captionFont(const QFont& base);
// The caption font with digits of equal width, for readouts that change while a slider moves.
QFont readoutFont(const QFont& base);

QColor secondaryText(const QWidget& widget);
QColor warningText();

// A word-wrapped note: caption font, secondary colour.
QLabel* note(const QString& text, QWidget* parent);
// A one-line readout: readout font, secondary colour.
QLabel* readout(QWidget* parent);
// Gives a label the warning colour.
void setWarning(QLabel& label);

} // namespace ostraline::inspectorStyle
