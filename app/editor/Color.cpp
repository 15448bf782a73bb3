/*
 * Converts between colours and "#RRGGBB" texts. Reading is lenient and always ends in a colour,
 * because parseHex() reports failure as no value and colorFromHex() turns that into black. Writing
 * is strict: each channel goes through component(), which keeps it within two hexadecimal digits.
 */
#include "editor/Color.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace ostraline {
namespace {

std::optional<std::uint32_t> parseHex(QStringView digits) {
    if (digits.startsWith(u'+')) digits = digits.mid(1);
    if (digits.isEmpty()) return std::nullopt;
    std::uint64_t value = 0;
    for (QChar c : digits) {
        int digit = 0;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c.unicode() - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c.unicode() - u'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        // Leading zeros are allowed, so the length alone does not decide.
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

int component(double fraction) {
    // std::round takes halves away from zero; extended-range colours are limited to sRGB's range.
    return std::clamp(static_cast<int>(std::round(fraction * 255)), 0, 255);
}

} // namespace

QColor colorFromHex(QStringView text) {
    // The number sign goes first and parseHex() then takes the plus, so "#+FF" reads as 0000FF
    // while "+#FF" is unreadable.
    if (text.startsWith(u'#')) text = text.mid(1);
    const std::uint32_t n = parseHex(text).value_or(0);
    // For "#101014" the shifts give 16, 16 and 20; bits above the low 24 are dropped.
    return QColor::fromRgb(static_cast<int>((n >> 16) & 0xFF), static_cast<int>((n >> 8) & 0xFF),
                           static_cast<int>(n & 0xFF));
}

QString hexString(const QColor& color) {
    const QColor rgb = color.isValid() ? color.toRgb() : QColor(Qt::black);
    return QStringLiteral("#%1%2%3")
        .arg(component(rgb.redF()), 2, 16, QChar(u'0'))
        .arg(component(rgb.greenF()), 2, 16, QChar(u'0'))
        .arg(component(rgb.blueF()), 2, 16, QChar(u'0'))
        .toUpper();
}

} // namespace ostraline
