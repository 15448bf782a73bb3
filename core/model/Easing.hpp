#pragma once
// The curve of a zoom ramp, stored as its case name. The camera solver computes the curve itself.

#include "model/EnumText.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace ostraline {

enum class Easing { linear, easeIn, easeOut, easeInOut, spring };

template <> struct EnumCases<Easing> {
    static constexpr std::string_view typeName = "Easing";
    static constexpr bool textual = true;
    static constexpr std::array<std::pair<Easing, std::string_view>, 5> cases = {{
        {Easing::linear, "linear"},
        {Easing::easeIn, "easeIn"},
        {Easing::easeOut, "easeOut"},
        {Easing::easeInOut, "easeInOut"},
        {Easing::spring, "spring"},
    }};
};

} // namespace ostraline
