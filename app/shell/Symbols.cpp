/*
 * Looks up themed icons with bundled drawings as fallback, and renders a symbol into a pixmap
 * tinted with a single colour.
 */
#include "shell/Symbols.hpp"

#include <QFile>
#include <QPainter>

namespace ostraline {

QIcon symbolIcon(const QString& name) {
    const QString bundled = QStringLiteral(":/ostraline/icons/%1.svg").arg(name);
    // The existence check keeps the fallback null when no drawing is bundled.
    const QIcon fallback = QFile::exists(bundled) ? QIcon(bundled) : QIcon();
    return QIcon::fromTheme(name + QStringLiteral("-symbolic"), fallback);
}

QPixmap symbolPixmap(const QString& name, int size, const QColor& colour, qreal devicePixelRatio) {
    const QIcon icon = symbolIcon(name);
    // Size 16 at ratio 1.5 gives 24 pixels. The ratio is set on the pixmap only after painting, so
    // the drawing above works in raw pixels.
    const int pixels = qRound(size * devicePixelRatio);
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    if (!icon.isNull()) {
        QPainter painter(&pixmap);
        icon.paint(&painter, QRect(0, 0, pixels, pixels));
        // Symbolic icons are drawn in one colour: keep their shape, take ours.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), colour);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon applicationIcon() {
    return QIcon::fromTheme(QStringLiteral("ostraline"), QIcon(QStringLiteral(":/ostraline/ostraline.svg")));
}

} // namespace ostraline
