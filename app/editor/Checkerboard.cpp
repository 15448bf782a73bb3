/*
 * Paints a two-colour chequer, either as a widget of its own or into another widget's painter
 * through the static paint(). The geometry is worked out separately in darkSquares(), relative to
 * a zero origin, and paint() moves it to the wanted place. Light squares are not drawn: they are
 * the white fill showing through.
 */
#include "editor/Checkerboard.hpp"

#include <QPainter>
#include <cmath>

namespace ostraline {

Checkerboard::Checkerboard(double square, QWidget* parent)
    : QWidget(parent)
    , square_(square) {
    // Promises Qt that every pixel gets painted, which paint() keeps by filling the whole
    // rectangle with white first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor Checkerboard::darkColour() {
    return QColor::fromRgbF(0.82f, 0.82f, 0.82f);
}

std::vector<QRectF> Checkerboard::darkSquares(QSizeF size, double square) {
    std::vector<QRectF> squares;
    if (!(square > 0) || !std::isfinite(square)) return squares;
    const QRectF area(QPointF(0, 0), size);
    int row = 0;
    for (double y = 0; y < size.height(); y += square, ++row) {
        int column = 0;
        // With a 25 × 15 area and squares of 10, row 0 yields x = 0 and x = 20, the latter cut to
        // 5 wide; row 1 yields x = 10, cut to 5 high.
        for (double x = 0; x < size.width(); x += square, ++column)
            if ((row + column) % 2 == 0) squares.push_back(QRectF(x, y, square, square).intersected(area));
    }
    return squares;
}

void Checkerboard::paint(QPainter& painter, const QRectF& area, double square) {
    if (area.isEmpty()) return;
    painter.save();
    painter.fillRect(area, Qt::white);
    // The fill above uses the caller's coordinates, the squares start at zero, so the shift
    // belongs between them; restore() undoes it for the caller.
    painter.translate(area.topLeft());
    const QColor dark = darkColour();
    for (const QRectF& rect : darkSquares(area.size(), square))
        painter.fillRect(rect, dark);
    painter.restore();
}

void Checkerboard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect(), square_);
}

} // namespace ostraline
