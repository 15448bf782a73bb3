/*
 * Keeps a canvas widget centred at a fixed proportion and paints the backdrop behind it. Both the
 * canvas geometry and the painted box come from canvasRect(), which is computed afresh from the
 * widget's size and the shape, so the two cannot drift apart. A resize or a new shape therefore
 * has to go through place() to move the canvas.
 */
#include "editor/CanvasBox.hpp"

#include "editor/Checkerboard.hpp"
#include "editor/GpuCanvas.hpp"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace ostraline {

CanvasBox::CanvasBox(GpuCanvas* canvas, QWidget* parent)
    : QWidget(parent)
    , canvas_(canvas) {
    canvas_->setParent(this);
    canvas_->setCornerRadius(cornerRadius);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    place();
}

void CanvasBox::setShape(QSizeF shape) {
    if (shape == shape_) return;
    shape_ = shape;
    place();
    update();
}

void CanvasBox::setTransparent(bool transparent) {
    if (transparent == transparent_) return;
    transparent_ = transparent;
    update();
}

QRect CanvasBox::fitted(QSize available, QSizeF shape) {
    // Written as !(x > 0) so that NaN is rejected along with zero and negative sides, before the
    // divisions below.
    if (available.isEmpty() || !(shape.width() > 0) || !(shape.height() > 0)) return {};
    // The tighter side decides: 1920 × 1080 in 800 × 600 gives min(0.417, 0.556), so 800 × 450
    // with 75 points above and below.
    const double scale = std::min(available.width() / shape.width(), available.height() / shape.height());
    const int w = static_cast<int>(std::lround(shape.width() * scale));
    const int h = static_cast<int>(std::lround(shape.height() * scale));
    return QRect((available.width() - w) / 2, (available.height() - h) / 2, w, h);
}

void CanvasBox::paintEvent(QPaintEvent*) {
    const QRect box = canvasRect();
    if (box.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(box), cornerRadius, cornerRadius);
    painter.setClipPath(clip);
    if (transparent_) {
        Checkerboard::paint(painter, QRectF(box), checkerSquare);
    } else {
        painter.fillRect(box, Qt::black);
    }
}

void CanvasBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void CanvasBox::place() {
    canvas_->setGeometry(canvasRect());
}

} // namespace ostraline
