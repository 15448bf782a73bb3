/*
 * Keeps the last value set by the owner apart from the text being typed, and tells the two apart
 * by QLineEdit's modified flag, which typing sets and setText() clears. A commit puts the stored
 * value back and only reports the entry, so a new number stays on show only if the owner answers
 * with setValue().
 */
#include "editor/NumberField.hpp"

#include "editor/EditorStyle.hpp"

#include <QEvent>
#include <cmath>

namespace ostraline {

NumberField::NumberField(int width, QWidget* parent)
    : QLineEdit(parent) {
    setFixedWidth(width);
    setFont(editorStyle::monospacedCaption(font()));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(this, &QLineEdit::editingFinished, this, &NumberField::commit);
    display(value_);
}

void NumberField::setValue(double value) {
    value_ = value;
    // An entry the user is still typing stays until they commit it.
    if (!isModified()) display(value);
}

std::optional<double> NumberField::read(const QString& text, const QLocale& locale) {
    bool ok = false;
    // The locale decides the decimal sign: "1,5" reads as 1.5 in a German locale.
    const double value = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString NumberField::format(double value, const QLocale& locale) {
    return locale.toString(value, 'f', 2);
}

void NumberField::commit() {
    // Leaving a field without typing in it is no entry.
    if (!isModified()) return;
    setModified(false);
    // The text has to be read before display() overwrites it.
    const std::optional<double> value = read(text(), locale());
    display(value_);
    if (value) emit entered(*value);
}

void NumberField::display(double value) {
    setText(format(value, locale()));
}

void NumberField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LocaleChange && !isModified()) display(value_);
    QLineEdit::changeEvent(event);
}

} // namespace ostraline
