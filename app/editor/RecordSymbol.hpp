#pragma once
// The large record symbol of the record and recording screens, drawn rather than taken from the icon
// theme so it keeps its weight at any size: a ring around a disc (the record screen), or a filled
// disc inside a ring on a faint round backdrop, pulsing for as long as it is on screen (the
// recording screen).
//
// GUI thread.

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace ostraline {

class RecordSymbol : public QWidget {
    Q_OBJECT
public:
    struct Look {
        // The symbol's side, in points.
        int size = 52;
        QColor colour;
        // The round backdrop's diameter (0: none) and its opacity.
        int backdrop = 0;
        double backdropOpacity = 0.14;
        // The disc fills the ring (the ".fill" form) and pulses while shown.
        bool filled = false;
        bool pulses = false;
    };

    explicit RecordSymbol(Look look, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Whether the pulse runs now.
    bool isPulsing() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Look look_;
    QVariantAnimation pulse_;
    double phase_ = 1;
};

} // namespace ostraline
