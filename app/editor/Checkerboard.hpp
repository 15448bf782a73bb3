#pragma once
// The grey-and-white chequer that stands for transparency: behind the preview canvas when the
// background is transparent, and in the swatch of the transparent background. It carries no
// information.
//
// GUI thread.

#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <vector>

class QPainter;

namespace ostraline {

class Checkerboard : public QWidget {
public:
    // `square`: the side of one square in points.
    explicit Checkerboard(double square, QWidget* parent = nullptr);

    double square() const { return square_; }

    // The grey of the dark squares (white level 0.82).
    static QColor darkColour();
    // The dark squares of an area of `size` points, origin at its top-left corner: row r and column
    // c from 0 (positions by adding `square` from 0) are grey when r + c is even; squares at the right
    // and bottom edges are cut to the area. None when `square` is not a positive number.
    static std::vector<QRectF> darkSquares(QSizeF size, double square);
    // Fills `area` with white and draws its dark squares over it.
    static void paint(QPainter& painter, const QRectF& area, double square);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double square_;
};

} // namespace ostraline
