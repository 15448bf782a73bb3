#pragma once
// Colour texts as the project stores them for solid backgrounds: a number sign and six upper-case
// hexadecimal digits of sRGB red, green and blue ("#101014"), without opacity. The views turn a
// picked colour into such a text and paint swatches from one.
//
// Any thread (plain values).

#include <QColor>
#include <QString>
#include <QStringView>

namespace ostraline {

// The colour a text stands for, opaque. One leading "#" is skipped; the rest is read as one unsigned
// 32-bit hexadecimal number (either case, optionally after one "+"), of which the low 24 bits are
// red, green and blue: "FFF" is 000FFF and "RRGGBBAA" gives GGBBAA. Unreadable text (empty, another
// character, 2^32 or more) gives black.
QColor colorFromHex(QStringView text);

// The colour's sRGB red, green and blue, each rounded to the nearest of 0 … 255 (halves away from
// zero), as "#RRGGBB"; opacity is dropped. An invalid colour gives "#000000".
QString hexString(const QColor& color);

} // namespace ostraline
