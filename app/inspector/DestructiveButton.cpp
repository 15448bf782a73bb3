/*
 * Paints the button's text red by changing one colour role in its own palette copy.
 */
#include "inspector/DestructiveButton.hpp"

namespace ostraline {

DestructiveButton::DestructiveButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {
    QPalette colours = palette();
    colours.setColor(QPalette::ButtonText, QColor(215, 0, 21));
    setPalette(colours);
}

} // namespace ostraline
