#pragma once
// The few named colours the editor's custom views share: hand-edited zoom beats are orange,
// generated ones take the accent colour; primary and secondary are the text colours.
//
// GUI thread.

#include <QColor>
#include <QPalette>

namespace ostraline::editorColours {

inline QColor orange() {
    return QColor(255, 149, 0);
}

inline QColor accent(const QPalette& palette) {
    return palette.color(QPalette::Highlight);
}

inline QColor primary(const QPalette& palette) {
    return palette.color(QPalette::WindowText);
}

inline QColor secondary(const QPalette& palette) {
    QColor colour = primary(palette);
    colour.setAlphaF(0.55f);
    return colour;
}

// A colour at `opacity` times its own.
inline QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

} // namespace ostraline::editorColours
