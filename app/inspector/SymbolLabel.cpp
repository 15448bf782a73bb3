/*
 * Sets a small icon beside a note and paints it in the note's text colour. paintSymbol() finds the
 * icon through inspectorSymbol() and tints it with colour(); the constructor calls it once, and
 * changeEvent() again when the palette or style changes.
 */
#include "inspector/SymbolLabel.hpp"

#include "inspector/InspectorStyle.hpp"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace ostraline {

namespace {

constexpr int symbolSize = 14;

} // namespace

QIcon inspectorSymbol(const QString& name) {
    const QString bundled = QStringLiteral(":/ostraline/icons/%1.svg").arg(name);
    // A QIcon made from a missing file is not null, so the file is checked first to let callers
    // rely on isNull().
    const QIcon fallback = QFile::exists(bundled) ? QIcon(bundled) : QIcon();
    return QIcon::fromTheme(name + QStringLiteral("-symbolic"), fallback);
}

SymbolLabel::SymbolLabel(const QString& symbolName, Kind kind, QWidget* parent)
    : QWidget(parent)
    , symbolName_(symbolName)
    , kind_(kind)
    , icon_(new QLabel(this))
    , text_(inspectorStyle::note(QString(), this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    icon_->setFixedSize(symbolSize, symbolSize);
    layout->addWidget(icon_, 0, Qt::AlignTop);
    layout->addWidget(text_, 1);
    // Has to precede paintSymbol(), which takes its colour from the text's palette.
    if (kind_ == Kind::warning) inspectorStyle::setWarning(*text_);
    paintSymbol();
}

void SymbolLabel::setText(const QString& text) {
    text_->setText(text);
}

QString SymbolLabel::text() const {
    return text_->text();
}

QColor SymbolLabel::colour() const {
    return text_->palette().color(QPalette::WindowText);
}

void SymbolLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) paintSymbol();
}

void SymbolLabel::paintSymbol() {
    const qreal ratio = devicePixelRatioF();
    // Drawn in device pixels to stay sharp: at a ratio of 1.5 the 14 units become 21 pixels.
    const int pixels = qRound(symbolSize * ratio);
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    const QIcon icon = inspectorSymbol(symbolName_);
    if (!icon.isNull()) {
        QPainter painter(&pixmap);
        icon.paint(&painter, QRect(0, 0, pixels, pixels));
        // A symbol is one colour: keep its shape, take the text's.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), colour());
    }
    // Set after painting, so the drawing above works in plain pixels and the label still shows 14
    // units.
    pixmap.setDevicePixelRatio(ratio);
    icon_->setPixmap(pixmap);
}

} // namespace ostraline
