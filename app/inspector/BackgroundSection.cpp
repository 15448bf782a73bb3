/*
 * Lets the user choose the canvas background from a grid of ready-made swatches or as a colour of
 * their own. A tile's click stores its background in the project at once. The colour well opens a
 * dialog whose changes are stored while it is still open, and cancelling puts back the colour and
 * background remembered when it opened. Tiles and well share paintTile for their look, and the
 * grid, its tiles and the lookup by name all follow the order of the one table in swatches().
 */
#include "inspector/BackgroundSection.hpp"

#include "editor/Checkerboard.hpp"
#include "editor/Color.hpp"
#include "session/EditorSession.hpp"

#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace ostraline {

namespace {

constexpr int columns = 7;
constexpr int gap = 6;
constexpr double tileRadius = 6;
constexpr double chequerSquare = 6;

QColor separator(const QPalette& palette) {
    // Derived from the text colour, so the border stands out on light and dark palettes alike.
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.18f);
    return colour;
}

QColor fromHex(const std::string& hex) {
    return colorFromHex(QString::fromStdString(hex));
}

// The gradient as the compositor lays it over a canvas: from `from` to `to` along the angle's
// direction (degrees, y downwards), spanning the area's extent in that direction.
QLinearGradient gradientOver(const QRectF& area, const Background::LinearGradient& gradient) {
    const double radians = gradient.angle * std::numbers::pi / 180;
    const QPointF direction(std::cos(radians), std::sin(radians));
    // The area's width and height projected onto the direction, so the end colours fall on the
    // outermost corners or edges. At 45 degrees a 20 by 20 area gives 14.14 + 14.14 = 28.28, its
    // diagonal, and the line runs from the top left corner to the bottom right. At 90 degrees the
    // extent is the height and the line runs from top to bottom.
    const double extent = std::abs(direction.x()) * area.width() + std::abs(direction.y()) * area.height();
    const QPointF half = direction * (extent / 2);
    QLinearGradient fill(area.center() - half, area.center() + half);
    fill.setColorAt(0, fromHex(gradient.from));
    fill.setColorAt(1, fromHex(gradient.to));
    return fill;
}

// A rounded square of `side` points with the background, clipped, and a border inside it.
void paintTile(QPainter& painter, const QRectF& area, const Background& background, const QPalette& palette) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(area, tileRadius, tileRadius);
    // The clip lasts only until restore(); the border below, and anything the caller paints
    // afterwards, is drawn without it.
    painter.save();
    painter.setClipPath(shape);
    if (background.isTransparent()) {
        Checkerboard::paint(painter, area, chequerSquare);
    } else if (const auto* gradient = std::get_if<Background::LinearGradient>(&background.value)) {
        painter.fillRect(area, gradientOver(area, *gradient));
    } else {
        // Every kind other than transparent and linear gradient is shown as one flat colour, a
        // mesh gradient included.
        painter.fillRect(area, BackgroundSection::swatchColor(background));
    }
    painter.restore();
    painter.setPen(QPen(separator(palette), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen 1 wide is centred on its path, so moving the path in by 0.5 keeps the whole stroke
    // inside the area. The radius shrinks by the same amount, from 6 to 5.5, to stay parallel to
    // the tile's edge.
    painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), tileRadius - 0.5, tileRadius - 0.5);
}

} // namespace

const std::vector<BackgroundSection::Swatch>& BackgroundSection::swatches() {
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const std::vector<Swatch> table = [] {
        const auto solid = [](const char* name, const char* hex) {
            return Swatch{QString::fromLatin1(name), Background::solid(hex)};
        };
        const auto linear = [](const char* name, const char* from, const char* to, double angle) {
            return Swatch{QString::fromLatin1(name), Background::linearGradient(from, to, angle)};
        };
        return std::vector<Swatch>{
            {QStringLiteral("Transparent"), Background::transparent()},
            solid("Black", "#000000"),
            solid("Charcoal", "#101014"),
            solid("Slate", "#2C3038"),
            solid("Bone", "#EFEAE3"),
            solid("Paper", "#F7F7F5"),
            solid("Ink", "#161B33"),
            linear("Violet", "#1B1B2F", "#4A00E0", 45),
            linear("Indigo", "#2B32B2", "#1488CC", 45),
            linear("Sunset", "#FF512F", "#DD2476", 90),
            linear("Ember", "#F12711", "#F5AF19", 60),
            linear("Mint", "#0F2027", "#2C5364", 135),
            linear("Forest", "#134E5E", "#71B280", 120),
            linear("Rose", "#642B73", "#C6426E", 45),
            linear("Ocean", "#000046", "#1CB5E0", 100),
            linear("Peach", "#ED4264", "#FFEDBC", 70),
            linear("Steel", "#3C3B3F", "#605C3C", 45),
            linear("Aqua", "#13547A", "#80D0C7", 110),
            linear("Plum", "#41295A", "#2F0743", 90),
            linear("Sand", "#B79891", "#94716B", 60),
            linear("Sky", "#2980B9", "#6DD5FA", 90),
        };
    }();
    return table;
}

QColor BackgroundSection::swatchColor(const Background& background) {
    // The kind is picked at compile time for each alternative of the variant. One without a branch
    // of its own compiles too and comes out grey.
    return std::visit(
        [](const auto& value) -> QColor {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Background::Solid>) {
                return fromHex(value.hex);
            } else if constexpr (std::is_same_v<T, Background::LinearGradient>) {
                // A gradient is represented by its starting colour; paintTile draws linear ones
                // itself and does not come here for them.
                return fromHex(value.from);
            } else if constexpr (std::is_same_v<T, Background::MeshGradient>) {
                // The fallback is needed because front() on an empty list is undefined.
                return fromHex(value.stops.empty() ? std::string("#101014") : value.stops.front());
            } else if constexpr (std::is_same_v<T, Background::Transparent>) {
                return QColor(0, 0, 0, 0);
            } else {
                return QColor(Qt::gray);
            }
        },
        background.value);
}

BackgroundSection::BackgroundSection(EditorSession& session, QWidget* parent)
    : InspectorSection(QStringLiteral("Background"), parent)
    , session_(session)
    , customBackground_(QStringLiteral("purple")) {
    auto* grid = new QWidget(this);
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setHorizontalSpacing(gap);
    gridLayout->setVerticalSpacing(gap);
    const auto& table = swatches();
    for (std::size_t i = 0; i < table.size(); ++i) {
        auto* tile = new SwatchTile(table[i].background, grid);
        tile->setToolTip(table[i].name);
        tile->setAccessibleName(table[i].name);
        // Fills row by row: index 9 lands in row 1, column 2, counted from 0, and the 21 swatches
        // make three full rows.
        gridLayout->addWidget(tile, static_cast<int>(i) / columns, static_cast<int>(i) % columns);
        // Each handler captures its own copy of the background, so it depends neither on the loop
        // nor on the tile.
        const Background background = table[i].background;
        connect(tile, &QAbstractButton::clicked, this, [this, background] {
            session_.editProject([&background](Project& project) { project.canvas.background = background; });
        });
        // Keeps tiles_[i] matched to table[i], which tile() relies on.
        tiles_.push_back(tile);
    }
    // The stretches on both sides take up the spare width, so the grid stays in the middle with
    // its gaps unchanged.
    auto* centred = new QWidget(this);
    auto* centring = new QHBoxLayout(centred);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addStretch(1);
    centring->addWidget(grid);
    centring->addStretch(1);
    addRow(centred);

    auto* well = new ColourWell(this);
    well->setColour(customBackground_);
    well->setAccessibleName(QStringLiteral("Custom colour"));
    custom_ = well;
    auto* wellRow = new QWidget(this);
    auto* wellLayout = new QHBoxLayout(wellRow);
    wellLayout->setContentsMargins(0, 0, 0, 0);
    wellLayout->addWidget(well);
    wellLayout->addStretch(1);
    addRow(QStringLiteral("Custom colour"), wellRow);
    connect(well, &QAbstractButton::clicked, this, &BackgroundSection::openColourDialog);
}

void BackgroundSection::refresh(const Project&) {
    // Nothing here follows the project: no tile is marked, and the custom colour is the user's own.
}

QAbstractButton* BackgroundSection::tile(const QString& name) const {
    const auto& table = swatches();
    // The name must match exactly, including case; an unknown one gives a null pointer.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].name == name) return tiles_[i];
    return nullptr;
}

// Updates the remembered colour, the well and the project together. It runs for every colour
// passed through in the dialog, not just for the final one.
void BackgroundSection::pickCustomColour(const QColor& colour) {
    customBackground_ = colour;
    // custom_ holds the ColourWell made in the constructor, which makes the downcast valid.
    static_cast<ColourWell*>(custom_)->setColour(colour);
    const std::string hex = hexString(colour).toStdString();
    session_.editProject([&hex](Project& project) { project.canvas.background = Background::solid(hex); });
}

void BackgroundSection::openColourDialog() {
    // One dialog at a time: a further click brings the open one to the front.
    if (dialog_) {
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    // Window-modal and not blocking: the preview follows each colour while the dialog is open.
    dialog_ = new QColorDialog(customBackground_, this);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    dialog_->setWindowTitle(QStringLiteral("Custom colour"));
    dialog_->setOption(QColorDialog::ShowAlphaChannel, false);
    // Both old values are taken before the dialog can change anything, because pickCustomColour
    // overwrites them during the preview. The background is kept separately from the colour since
    // it may have been a gradient or transparent.
    const QColor previousColour = customBackground_;
    std::optional<Background> previousBackground;
    if (const auto& document = session_.document()) previousBackground = document->project.canvas.background;
    // Shared between two handlers that run after this function has returned, so a local variable
    // captured by reference would be gone by then.
    auto changed = std::make_shared<bool>(false);
    connect(dialog_, &QColorDialog::currentColorChanged, this, [this, changed](const QColor& colour) {
        *changed = true;
        pickCustomColour(colour);
    });
    connect(dialog_, &QColorDialog::colorSelected, this, [this](const QColor& colour) {
        // The preview has normally stored the final colour already; the comparison avoids writing
        // the same edit a second time.
        if (colour != customBackground_) pickCustomColour(colour);
    });
    // The dialog deletes itself on closing, so the pointer is cleared and the next click creates a
    // new one.
    connect(dialog_, &QDialog::finished, this, [this] { dialog_ = nullptr; });
    connect(dialog_, &QDialog::rejected, this, [this, changed, previousColour, previousBackground] {
        // Cancelling without having tried a colour leaves the project unwritten.
        if (!*changed) return;
        customBackground_ = previousColour;
        // Sets the well directly, because pickCustomColour would store the old colour as a solid
        // background instead of restoring the previous one.
        static_cast<ColourWell*>(custom_)->setColour(previousColour);
        // Empty when no document was open at the start; then only the colour goes back.
        if (previousBackground) {
            session_.editProject(
                [&previousBackground](Project& project) { project.canvas.background = *previousBackground; });
        }
    });
    dialog_->open();
}

SwatchTile::SwatchTile(Background background, QWidget* parent)
    : QAbstractButton(parent)
    , background_(std::move(background)) {
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
}

void SwatchTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintTile(painter, QRectF(rect()), background_, palette());
    if (hasFocus()) {
        // The focus ring is 2 wide and so moves in by 1 to stay inside the tile. It is drawn as an
        // outline only, thanks to the empty brush paintTile leaves set.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), tileRadius - 1, tileRadius - 1);
    }
}

ColourWell::ColourWell(QWidget* parent)
    : QAbstractButton(parent) {
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

void ColourWell::setColour(const QColor& colour) {
    colour_ = colour;
    // Schedules a repaint, since paintEvent reads colour_ only when it runs.
    update();
}

void ColourWell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Wraps the colour as a solid background so that the well gets the same shape and border as
    // the tiles.
    paintTile(painter, QRectF(rect()), Background::solid(hexString(colour_).toStdString()), palette());
}

} // namespace ostraline
