#pragma once
// A drawn device body (laptop, display, phone or tablet) around the recording, described by
// proportions only: bezels and radii are fractions of the body's width. The chosen device is
// copied whole into the canvas, so a saved project keeps its values.

#include "model/EnumText.hpp"
#include "model/Json.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ostraline {

struct DeviceFrame {
    enum class Kind { phone, tablet, laptop, display };

    // Bezels above, below and at each side of the screen, as fractions of the body's width.
    struct Bezel {
        double top = 0;
        double bottom = 0;
        double side = 0;

        // 0.012 on all three.
        static const Bezel& uniform();

        friend bool operator==(const Bezel&, const Bezel&) = default;

        static Bezel decode(const JsonReader& reader);
        Json encode() const;
    };

    std::string id;   // identity; the device picker selects by it
    std::string name; // shown in the device picker
    Kind kind = Kind::laptop;
    double screenAspect = 0; // screen width over height
    Bezel bezel;
    double bodyRadius = 0;   // fraction of the body's width
    double screenRadius = 0; // fraction of the body's width
    std::string bodyColor;   // "#RRGGBB"
    bool hasNotch = false;

    // The body's height for a body width: both bezels plus the screen's height, never dividing by
    // an aspect below 0.0001.
    double bodyHeightForWidth(double width) const;
    // Whether a recording of the given aspect would sit on this screen with large bars: the larger
    // aspect over the smaller exceeds 1.25. False when either aspect is not above 0.
    bool mismatches(double aspect) const;
    // The screen aspect as "1.60:1", whatever the C locale.
    std::string screenAspectDescription() const;

    friend bool operator==(const DeviceFrame&, const DeviceFrame&) = default;

    static const DeviceFrame& macBookPro();
    static const DeviceFrame& macBookAir();
    static const DeviceFrame& studioDisplay();
    static const DeviceFrame& iPhonePro();
    static const DeviceFrame& iPadPro();
    // The five built-in devices, in menu order.
    static const std::vector<DeviceFrame>& all();

    static DeviceFrame decode(const JsonReader& reader);
    Json encode() const;
};

template <> struct EnumCases<DeviceFrame::Kind> {
    static constexpr std::string_view typeName = "Kind";
    static constexpr bool textual = true;
    static constexpr std::array<std::pair<DeviceFrame::Kind, std::string_view>, 4> cases = {{
        {DeviceFrame::Kind::phone, "phone"},
        {DeviceFrame::Kind::tablet, "tablet"},
        {DeviceFrame::Kind::laptop, "laptop"},
        {DeviceFrame::Kind::display, "display"},
    }};
};

// A laptop or a display stands on a base under its body, for which the layout makes room.
constexpr bool hasBase(DeviceFrame::Kind kind) {
    return kind == DeviceFrame::Kind::laptop || kind == DeviceFrame::Kind::display;
}

} // namespace ostraline

template <> struct std::hash<ostraline::DeviceFrame::Bezel> {
    std::size_t operator()(const ostraline::DeviceFrame::Bezel& bezel) const noexcept;
};
template <> struct std::hash<ostraline::DeviceFrame> {
    std::size_t operator()(const ostraline::DeviceFrame& frame) const noexcept;
};
