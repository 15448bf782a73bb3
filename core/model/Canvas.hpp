#pragma once
// The frame around the recording in every output frame: the output shape, the background, the
// inset, rounded corners and shadow, an optional device frame, a perspective tilt and whether the
// recording fills its place or is shown whole. A default-made canvas holds the values that a
// canvas object read with every key missing gets.

#include "model/AspectRatio.hpp"
#include "model/Background.hpp"
#include "model/DeviceFrame.hpp"
#include "model/EnumText.hpp"
#include "model/Geometry.hpp"
#include "model/Json.hpp"

#include <optional>
#include <string_view>

namespace ostraline {

// Whether the recording is cropped to fill its place or shown whole. Stored as its case name.
enum class ContentMode { fill, fit };

template <> struct EnumCases<ContentMode> {
    static constexpr std::string_view typeName = "ContentMode";
    static constexpr bool textual = true;
    static constexpr std::array<std::pair<ContentMode, std::string_view>, 2> cases = {{
        {ContentMode::fill, "fill"},
        {ContentMode::fit, "fit"},
    }};
};

// The picker's label, e.g. "Fill the frame".
std::string_view displayName(ContentMode mode);
// The picker's explanation of the choice.
std::string_view summary(ContentMode mode);

// The drop shadow under the framed recording, in output pixels (not scaled with the canvas).
struct Shadow {
    double radius = 0;  // how far the soft edge reaches; 0 draws no shadow
    double opacity = 0; // 0 to 1, of the black shadow
    Point offset;       // x to the right, y downwards

    static Shadow decode(const JsonReader& reader);
    Json encode() const;
};

// Perspective tilt in degrees about the horizontal (x) and vertical (y) axis; (0, 0) is none.
struct Tilt {
    double x = 0;
    double y = 0;

    static Tilt decode(const JsonReader& reader);
    Json encode() const;
};

struct Canvas {
    AspectRatio ratio = AspectRatio::widescreen;
    Background background = Background::solid("#101014");
    double inset = 0.06;      // share of the canvas kept free on each side
    double cornerRadius = 12; // output pixels, not scaled with the canvas size
    Shadow shadow{48, 0.45, {0, 24}};
    std::optional<DeviceFrame> deviceFrame;
    Tilt tilt;
    ContentMode contentMode = ContentMode::fit;
    Point contentAnchor{0.5, 0.5}; // normalised to the recording; centre of the crop with `fill`

    // Every key may be missing or null and then takes the value of a default-made canvas; a
    // present value must be well formed.
    static Canvas decode(const JsonReader& reader);
    // "deviceFrame" is left out when there is none; every other key is written.
    Json encode() const;
};

} // namespace ostraline
