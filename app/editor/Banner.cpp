/*
 * Lays out a symbol beside one or two wrapped lines of text and paints a faint wash behind them.
 * The constructor builds the whole row except the Dismiss button, which addDismiss() appends on
 * demand. The labels hold the texts themselves, while the symbol's name and fallback are stored so
 * that the pixmap can be made again when the style changes.
 */
#include "editor/Banner.hpp"

#include "editor/EditorStyle.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostraline {
namespace {

constexpr int padding = 8;
constexpr int iconSize = 16;
constexpr double tintOpacity = 0.15;

} // namespace

Banner::Banner(QWidget* parent)
    : QWidget(parent)
    , icon_(new QLabel(this))
    , text_(new QLabel(this))
    , detail_(new QLabel(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(padding);
    icon_->setFixedSize(iconSize, iconSize);
    row->addWidget(icon_, 0, Qt::AlignTop);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    text_->setFont(editorStyle::callout(font()));
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lines->addWidget(text_);
    detail_->setFont(editorStyle::caption(font()));
    editorStyle::secondary(detail_);
    detail_->setWordWrap(true);
    detail_->hide();
    lines->addWidget(detail_);
    // Stretch 1 gives the text column the spare width, which keeps a button added later at the
    // trailing edge.
    row->addLayout(lines, 1);
}

void Banner::setSymbol(const char* name, int fallback) {
    symbol_ = QString::fromLatin1(name);
    fallback_ = fallback;
    refreshSymbol();
}

void Banner::refreshSymbol() {
    const QIcon icon = editorStyle::icon(symbol_.toLatin1().constData(),
                                         static_cast<QStyle::StandardPixmap>(fallback_), style());
    icon_->setPixmap(icon.pixmap(iconSize, iconSize));
}

void Banner::setText(const QString& text) {
    text_->setText(text);
}

QString Banner::text() const {
    return text_->text();
}

void Banner::setTint(const QColor& tint) {
    if (tint == tint_) return;
    tint_ = tint;
    update();
}

void Banner::setDetail(const QString& detail) {
    detail_->setText(detail);
    detail_->setVisible(!detail.isEmpty());
}

QString Banner::detail() const {
    return detail_->text();
}

void Banner::addDismiss() {
    // One button at most: a repeated call leaves the first and its connection in place.
    if (dismiss_) return;
    dismiss_ = new QPushButton(QStringLiteral("Dismiss"), this);
    dismiss_->setFont(editorStyle::callout(font()));
    editorStyle::link(dismiss_);
    // The cast relies on the constructor having installed a QHBoxLayout; another outer layout
    // there means changing this line too.
    static_cast<QHBoxLayout*>(layout())->addWidget(dismiss_, 0, Qt::AlignTop);
    connect(dismiss_, &QPushButton::clicked, this, &Banner::dismissed);
}

void Banner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor wash = tint_;
    // Replaces the tint's own alpha instead of multiplying it, so a half-transparent tint is also
    // painted at 0.15.
    wash.setAlphaF(static_cast<float>(tintOpacity));
    painter.fillRect(rect(), wash);
}

void Banner::changeEvent(QEvent* event) {
    // The fallback picture comes from the style, so the old pixmap would be out of date; before
    // setSymbol() there is nothing to redraw.
    if (event->type() == QEvent::StyleChange && !symbol_.isEmpty()) refreshSymbol();
    QWidget::changeEvent(event);
}

} // namespace ostraline
