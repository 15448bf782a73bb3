#pragma once
// The names of the compositor shader's passes, in the order it draws them. Stored as the case name.
// Nothing reads it to draw: the passes themselves are fixed in the shader.

#include "model/EnumText.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace ostraline {

enum class RenderPass { background, shadow, deviceFrame, surface, cursor, captions };

template <> struct EnumCases<RenderPass> {
    static constexpr std::string_view typeName = "RenderPass";
    static constexpr bool textual = true;
    static constexpr std::array<std::pair<RenderPass, std::string_view>, 6> cases = {{
        {RenderPass::background, "background"},
        {RenderPass::shadow, "shadow"},
        {RenderPass::deviceFrame, "deviceFrame"},
        {RenderPass::surface, "surface"},
        {RenderPass::cursor, "cursor"},
        {RenderPass::captions, "captions"},
    }};
};

} // namespace ostraline
