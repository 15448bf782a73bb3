#include "compositor/CompositorGeometry.hpp"

#include <charconv>

namespace ostraline {
namespace {

// The shortest text that reads back as `value` (a double's shortest form always fits), with a decimal
// point or an exponent so that GLSL takes it for a float.
std::string glslFloat(double value) {
    char text[32];
    std::string out(text, std::to_chars(text, text + sizeof text, value).ptr);
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

} // namespace

std::string CompositorGeometry::glslDefines() {
    std::string text;
    for (const ShaderConstant& constant : all) {
        text += "#define ";
        text += constant.name;
        text += ' ';
        text += glslFloat(constant.value);
        text += '\n';
    }
    return text;
}

} // namespace ostraline
