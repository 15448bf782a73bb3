#pragma once
// How captions are drawn: font, size relative to the output height, colours ("#RRGGBB") and the
// opacity of the plate behind the text. A plain value; the caption renderer compares styles to
// reuse cached caption pictures.

#include "model/EnumText.hpp"
#include "model/Json.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace ostraline {

struct CaptionStyle {
    enum class Position { top, center, bottom };

    std::string fontName;
    // Font size as a fraction of the output canvas height.
    double fontScale;
    bool highlightPerWord;
    Position position;
    std::string textColor;
    std::string highlightColor;
    // 0 to 1.
    double backgroundOpacity;

    CaptionStyle(std::string fontName, double fontScale, bool highlightPerWord, Position position,
                 std::string textColor, std::string highlightColor, double backgroundOpacity);

    friend bool operator==(const CaptionStyle&, const CaptionStyle&) = default;

    static CaptionStyle decode(const JsonReader& reader);
    Json encode() const;
};

// Stored as "top", "center", "bottom"; allCases<CaptionStyle::Position>() is the picker's order.
template <> struct EnumCases<CaptionStyle::Position> {
    static constexpr std::string_view typeName = "Position";
    static constexpr bool textual = true;
    static constexpr std::array<std::pair<CaptionStyle::Position, std::string_view>, 3> cases = {{
        {CaptionStyle::Position::top, "top"},
        {CaptionStyle::Position::center, "center"},
        {CaptionStyle::Position::bottom, "bottom"},
    }};
};

// "Top", "Center", "Bottom".
std::string_view displayName(CaptionStyle::Position position);

} // namespace ostraline

template <> struct std::hash<ostraline::CaptionStyle> {
    std::size_t operator()(const ostraline::CaptionStyle& style) const noexcept;
};
