#pragma once
// The output shape of a project, with its menu label and output size in pixels. Stored in JSON
// as an object with one key, the case name, holding an empty object.

#include "model/EnumText.hpp"
#include "model/Geometry.hpp"
#include "model/Json.hpp"

#include <string_view>

namespace ostraline {

enum class AspectRatio { widescreen, vertical, square, classic, appStore };

template <> struct EnumCases<AspectRatio> {
    static constexpr std::string_view typeName = "AspectRatio";
    static constexpr bool textual = false;
    static constexpr std::array<std::pair<AspectRatio, std::string_view>, 5> cases = {{
        {AspectRatio::widescreen, "widescreen"},
        {AspectRatio::vertical, "vertical"},
        {AspectRatio::square, "square"},
        {AspectRatio::classic, "classic"},
        {AspectRatio::appStore, "appStore"},
    }};
};

// The label of the format menu, e.g. "Widescreen 16:9".
std::string_view displayName(AspectRatio ratio);
// The output size in pixels, e.g. 1920 x 1080.
Size size(AspectRatio ratio);

template <> struct JsonDecoder<AspectRatio> { static AspectRatio decode(const JsonReader& reader); };
template <> struct JsonEncoder<AspectRatio> { static Json encode(AspectRatio ratio); };

} // namespace ostraline
