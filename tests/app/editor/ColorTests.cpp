/*
 * Pins down the conversion between stored colour texts and QColor in both directions, then the
 * checkerboard, first as a list of rectangles and then as painted pixels. Most tests run a table
 * of inputs and expected results, with the input added to the failure message. No window or
 * session is needed, as everything here is called directly.
 */
#include "editor/Checkerboard.hpp"
#include "editor/Color.hpp"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace ostraline {
namespace {

TEST(Color, HexTextsGiveTheirColourAndUnreadableOnesBlack) {
    struct Case {
        const char* text;
        int r, g, b;
    };
    // One # and then one + may lead; the rest must be hex digits with a value below 2^32. The low
    // 24 bits are the colour, so 11223344 loses its 11. A second sign, a minus, a space or an x
    // makes the text unreadable.
    const Case cases[] = {
        {"#101014", 0x10, 0x10, 0x14},
        {"101014", 0x10, 0x10, 0x14},
        {"ffedbc", 0xFF, 0xED, 0xBC},
        {"#FFEDBC", 0xFF, 0xED, 0xBC},
        {"+FF0000", 0xFF, 0, 0},
        {"#+00FF00", 0, 0xFF, 0},
        {"FFF", 0x00, 0x0F, 0xFF},       // a smaller number, not a short form
        {"#11223344", 0x22, 0x33, 0x44}, // RRGGBBAA keeps its last six digits
        {"00000000FF", 0, 0, 0xFF},      // leading zeros are not significant
        {"FFFFFFFF", 0xFF, 0xFF, 0xFF},  // 2^32 − 1
        {"100000000", 0, 0, 0},          // 2^32
        {"123456789", 0, 0, 0},          // nine significant digits
        {"", 0, 0, 0},
        {"#", 0, 0, 0},
        {"+", 0, 0, 0},
        {"++FF", 0, 0, 0},
        {"-FF", 0, 0, 0},
        {"#FG0000", 0, 0, 0},
        {"#FF 000", 0, 0, 0},
        {"##FF0000", 0, 0, 0},
        {"0xFF", 0, 0, 0},
    };
    for (const Case& c : cases) {
        const QColor colour = colorFromHex(QString::fromUtf8(c.text));
        // QColor's comparison tells an invalid colour from black, so an unreadable text must give
        // a real, opaque black.
        EXPECT_EQ(colour, QColor(c.r, c.g, c.b)) << '"' << c.text << '"';
        EXPECT_EQ(colour.alpha(), 255) << '"' << c.text << '"';
    }
}

TEST(Color, HexStringIsUpperCaseSRGBWithHalvesRoundedUp) {
    struct Case {
        QColor colour;
        const char* text;
    };
    // Each channel is scaled to 255 and then rounded: 0.25 gives 63.75, hence 64 or 40 in hex. An
    // invalid colour is written as black.
    const Case cases[] = {
        {QColor(0x10, 0x10, 0x14), "#101014"},
        {QColor(Qt::white), "#FFFFFF"},
        {QColor(Qt::black), "#000000"},
        {QColor::fromRgbF(0.5f, 0.5f, 0.5f), "#808080"},       // 127.5 → 128
        {QColor::fromRgbF(0.498f, 0.002f, 0.998f), "#7F01FE"}, // 126.99, 0.51, 254.49
        {QColor(255, 0, 0, 10), "#FF0000"},                    // opacity dropped
        {QColor::fromHsv(240, 255, 255), "#0000FF"},           // other colour models convert to sRGB
        {QColor::fromRgbF(1.5f, -0.5f, 0.25f), "#FF0040"},     // extended range limited
        {QColor(), "#000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hexString(c.colour), QString::fromUtf8(c.text)) << c.text;
    // A stored text survives the round trip.
    EXPECT_EQ(hexString(colorFromHex(u"#101014")), QStringLiteral("#101014"));
    // The text comes back in the standard form, with a # and in upper case, not as it was typed.
    EXPECT_EQ(hexString(colorFromHex(u"abcdef")), QStringLiteral("#ABCDEF"));
}

TEST(Checkerboard, DarkSquaresStartAtTheCornerAndAlternateCutToTheArea) {
    struct Case {
        QSizeF size;
        double square;
        std::vector<QRectF> dark;
    };
    // A square is dark when its column and row add up to an even number. At 25 wide, columns 0 and
    // 2 are dark and the second is cut to 5. At 12 wide with squares of 6, column 2 would start on
    // the edge and is left out. The lists are compared in order: row by row, from left to right. A
    // square size that is zero, negative or not finite gives none.
    const Case cases[] = {
        {{25, 10}, 10, {QRectF(0, 0, 10, 10), QRectF(20, 0, 5, 10)}},
        {{20, 20}, 10, {QRectF(0, 0, 10, 10), QRectF(10, 10, 10, 10)}},
        {{15, 25}, 10, {QRectF(0, 0, 10, 10), QRectF(10, 10, 5, 10), QRectF(0, 20, 10, 5)}},
        {{12, 6}, 6, {QRectF(0, 0, 6, 6)}},
        {{0, 10}, 10, {}},
        {{25, 10}, 0, {}},
        {{25, 10}, -10, {}},
        {{25, 10}, std::numeric_limits<double>::quiet_NaN(), {}},
        {{25, 10}, std::numeric_limits<double>::infinity(), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Checkerboard::darkSquares(c.size, c.square), c.dark)
            << c.size.width() << " x " << c.size.height() << " by " << c.square;
    }
    EXPECT_EQ(Checkerboard::darkColour().rgb(), qRgb(209, 209, 209));
}

TEST(Checkerboard, PaintsWhiteUnderTheGreySquares) {
    QImage image(25, 10, QImage::Format_ARGB32);
    // Starting transparent, the white found at (15, 5) can only come from paint().
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Checkerboard::paint(painter, QRectF(0, 0, 25, 10), 10);
    // Drawing is finished before the pixels are read.
    painter.end();
    EXPECT_EQ(image.pixelColor(5, 5), QColor(209, 209, 209));
    EXPECT_EQ(image.pixelColor(15, 5), QColor(Qt::white));
    // This point lies in the last square, which the area cuts to 5 wide.
    EXPECT_EQ(image.pixelColor(22, 9), QColor(209, 209, 209));
}

} // namespace
} // namespace ostraline
