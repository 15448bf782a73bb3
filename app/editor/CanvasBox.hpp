#pragma once
// The box of the preview that holds the canvas: as large as fits in the space given while keeping
// the output shape's proportions, centred, with the chequer behind the canvas when the background is
// transparent and a black fill otherwise (what shows before the first frame), the whole box clipped
// to a rounded rectangle.
//
// GUI thread.

#include <QRect>
#include <QSizeF>
#include <QWidget>

namespace ostraline {

class GpuCanvas;

class CanvasBox : public QWidget {
public:
    static constexpr double cornerRadius = 8;
    static constexpr double checkerSquare = 10;

    // Takes `canvas` as its child.
    explicit CanvasBox(GpuCanvas* canvas, QWidget* parent = nullptr);

    // The output shape (any size of the right proportions, e.g. 1920 × 1080).
    void setShape(QSizeF shape);
    QSizeF shape() const { return shape_; }
    // Whether the canvas's background is transparent: the chequer shows behind it.
    void setTransparent(bool transparent);
    bool isTransparent() const { return transparent_; }

    // The largest rectangle of `shape`'s proportions within `available`, centred, in whole points;
    // empty when either size is empty.
    static QRect fitted(QSize available, QSizeF shape);
    // Where the canvas lies now.
    QRect canvasRect() const { return fitted(size(), shape_); }

    QSize sizeHint() const override { return {640, 360}; }
    QSize minimumSizeHint() const override { return {160, 90}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    GpuCanvas* canvas_;
    QSizeF shape_{1920, 1080};
    bool transparent_ = false;
};

} // namespace ostraline
