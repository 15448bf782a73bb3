#pragma once
// "Background": a grid of 21 swatches (transparent, six solid colours, fourteen gradients) and a
// custom colour. A tile stores its background as it is; the custom colour stores a solid colour of
// six hexadecimal digits, from Qt's colour dialog without opacity, on every colour the dialog
// reports while it is open (Cancel puts back what was there). No tile is marked as chosen. Writes
// need no refresh step.
//
// GUI thread.

#include "inspector/InspectorSection.hpp"
#include "model/Background.hpp"

#include <QAbstractButton>
#include <QColor>
#include <QColorDialog>
#include <QPointer>
#include <vector>
class QGridLayout;

namespace ostraline {

class EditorSession;

class BackgroundSection : public InspectorSection {
    Q_OBJECT
public:
    struct Swatch {
        QString name;
        Background background;
    };

    explicit BackgroundSection(EditorSession& session, QWidget* parent = nullptr);

    void refresh(const Project& project) override;

    // The palette, in grid order (row by row, seven to a row); made once.
    static const std::vector<Swatch>& swatches();
    // The one colour that stands for a background: a solid's colour, a gradient's first, a mesh's
    // first stop (#101014 without stops), grey for an image or the blurred recording, clear for
    // transparent.
    static QColor swatchColor(const Background& background);

    // The colour the custom colour control shows: purple when the page is made, then each colour
    // picked; never read from the project.
    QColor customBackground() const { return customBackground_; }
    // What a colour the dialog reports does: it becomes the custom colour, and the project's
    // background becomes that solid colour.
    void pickCustomColour(const QColor& colour);
    // The tile of a swatch, by name; none for another name.
    QAbstractButton* tile(const QString& name) const;
    QAbstractButton* customColourButton() const { return custom_; }
    // The colour dialog while it is open.
    QColorDialog* colourDialog() const { return dialog_; }

private:
    void openColourDialog();

    EditorSession& session_;
    QColor customBackground_;
    std::vector<QAbstractButton*> tiles_;
    QAbstractButton* custom_;
    QPointer<QColorDialog> dialog_;
};

// One swatch of the grid: its background drawn in a rounded 30-point square with a thin border.
class SwatchTile : public QAbstractButton {
    Q_OBJECT
public:
    SwatchTile(Background background, QWidget* parent = nullptr);
    static constexpr int side = 30;
    QSize sizeHint() const override { return {side, side}; }
    const Background& background() const { return background_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Background background_;
};

// The custom colour's button: the colour in a small rounded square.
class ColourWell : public QAbstractButton {
    Q_OBJECT
public:
    explicit ColourWell(QWidget* parent = nullptr);
    void setColour(const QColor& colour);
    QColor colour() const { return colour_; }
    QSize sizeHint() const override { return {44, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
};

} // namespace ostraline
