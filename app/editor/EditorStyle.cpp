/*
 * Supplies the icons, fonts, colours and button looks that the editor's widgets apply to
 * themselves. The font functions return changed copies, while the functions taking a widget or
 * button alter it in place. Those read the palette at the moment of the call and store the result
 * in the widget's palette or style sheet, so a later palette change calls for applying them again.
 */
#include "editor/EditorStyle.hpp"

#include "editor/EditorColours.hpp"

#include <QFontDatabase>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace ostraline::editorStyle {
namespace {

void textColour(QWidget* widget, double opacity) {
    QPalette palette = widget->palette();
    // Multiplies the alpha of the widget's present text colour, so calls add up: secondary()
    // applied twice leaves about 0.30 instead of 0.55. Apply it once per widget.
    const QColor colour = editorColours::withOpacity(editorColours::primary(palette), opacity);
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

QString rgba(const QColor& colour) {
    // Qt style sheets take the alpha as a whole number up to 255 here, so an opacity of 0.4 is
    // written as 102.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

} // namespace

QIcon icon(const char* name, QStyle::StandardPixmap fallback, const QStyle* style) {
    // The fallback icon is made before the theme is asked, so `style` must not be null even when
    // the theme has the icon.
    return QIcon::fromTheme(QString::fromLatin1(name), style->standardIcon(fallback));
}

QIcon icon(const char* name) {
    return QIcon::fromTheme(QString::fromLatin1(name));
}

QIcon recordIcon() {
    QIcon drawn;
    // Several sizes let QIcon choose a close match instead of scaling one pixmap far.
    for (const int side : {16, 22, 32}) {
        QPixmap dot(side, side);
        // A new pixmap has undefined content; without this the corners around the dot could show
        // garbage.
        dot.fill(Qt::transparent);
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(red());
        // A margin of 15 % on each side: at 16 pixels the dot starts at 2.4 and is 11.2 wide.
        painter.drawEllipse(QRectF(side * 0.15, side * 0.15, side * 0.7, side * 0.7));
        drawn.addPixmap(dot);
    }
    return QIcon::fromTheme(QStringLiteral("media-record"), drawn);
}

QFont callout(const QFont& base) {
    QFont font = base;
    // Needs a base font sized in points, since pointSizeF() is -1 for one sized in pixels, such as
    // the result of sized(). A 10 point base gives 9.2.
    font.setPointSizeF(base.pointSizeF() * 0.92);
    return font;
}

QFont caption(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.85);
    return font;
}

QFont sized(const QFont& base, double points, QFont::Weight weight) {
    QFont font = base;
    // Pixel sizes are whole numbers; adding 0.5 before the cut rounds positive sizes, so 12.5
    // becomes 13.
    font.setPixelSize(static_cast<int>(points + 0.5));
    font.setWeight(weight);
    return font;
}

QFont monospacedCaption(const QFont& base) {
    // The family comes from the system's fixed-width font; `base` contributes its size alone.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(base.pointSizeF() * 0.85);
    return font;
}

QColor yellow() {
    return QColor(255, 204, 0);
}

QColor red() {
    return QColor(255, 59, 48);
}

QColor green() {
    return QColor(52, 199, 89);
}

void secondary(QWidget* widget) {
    textColour(widget, 0.55);
}

void tertiary(QWidget* widget) {
    textColour(widget, 0.3);
}

void prominent(QPushButton* button, int labelWidth) {
    const QPalette palette = button->palette();
    const QColor accent = editorColours::accent(palette);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                                         " border-radius: 6px; padding: 7px 14px; }"
                                         "QPushButton:pressed { background: %3; }"
                                         "QPushButton:disabled { background: %4; }")
                              .arg(rgba(accent), rgba(palette.color(QPalette::HighlightedText)),
                                   rgba(accent.darker(125)), rgba(editorColours::withOpacity(accent, 0.4))));
    // 28 is the sheet's horizontal padding of 14 on both sides; change the two together or the
    // label loses its guaranteed width.
    button->setMinimumWidth(labelWidth + 28);
}

void large(QPushButton* button, int labelWidth) {
    button->setMinimumWidth(labelWidth + 28);
    button->setMinimumHeight(32);
}

void link(QPushButton* button) {
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0 4px; color: %1; }")
                              .arg(rgba(button->palette().color(QPalette::Link))));
}

} // namespace ostraline::editorStyle
