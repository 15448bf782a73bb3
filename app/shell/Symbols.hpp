#pragma once
// The shell's symbols: monochrome icons by their freedesktop names (the "-symbolic" variant of the
// desktop's theme), falling back to the drawings bundled with the application, drawn in one colour.
// GUI thread.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace ostraline {

// The icon named `name` ("media-record", "audio-input-microphone", ...): the theme's symbolic
// variant, else the bundled one (null when neither exists).
QIcon symbolIcon(const QString& name);

// The symbol at `size` device-independent pixels square, every drawn pixel in `colour`, for a
// screen of the given pixel ratio.
QPixmap symbolPixmap(const QString& name, int size, const QColor& colour, qreal devicePixelRatio);

// The application's own icon: the theme's "ostraline", else the bundled drawing.
QIcon applicationIcon();

} // namespace ostraline
