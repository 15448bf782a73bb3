#pragma once
// The look the editor's screens share: icons by their freedesktop names with a bundled Qt fallback,
// the few text styles (callout, caption, title sizes; digits of one width), the banner tints and the
// prominent button of the main action on a screen.
//
// GUI thread.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QStyle>

class QPushButton;
class QToolButton;
class QWidget;

namespace ostraline::editorStyle {

// The theme's icon `name`, else the style's own `fallback`.
QIcon icon(const char* name, QStyle::StandardPixmap fallback, const QStyle* style);
// The theme's icon `name`, else none (the control shows its text alone).
QIcon icon(const char* name);
// The theme's "media-record", else a red dot drawn here.
QIcon recordIcon();

// Text styles relative to the widget's own font.
QFont callout(const QFont& base);
QFont caption(const QFont& base);
// The system font at `points` (device-independent pixels, as the screens' sizes are), with a weight.
QFont sized(const QFont& base, double points, QFont::Weight weight);
// The caption size with digits of one width, for numbers that change.
QFont monospacedCaption(const QFont& base);

// The named colours of the banners and marks.
QColor yellow();
QColor red();
QColor green();

// Paints `widget`'s text in the secondary (or, fainter, tertiary) text colour.
void secondary(QWidget* widget);
void tertiary(QWidget* widget);

// The main action of a screen: filled with the accent colour, at the large control size, its label at
// least `labelWidth` points wide.
void prominent(QPushButton* button, int labelWidth);
// A plain bordered button at the large control size, its label at least `labelWidth` points wide.
void large(QPushButton* button, int labelWidth);
// A button drawn as a link: no border, the link colour.
void link(QPushButton* button);

} // namespace ostraline::editorStyle
