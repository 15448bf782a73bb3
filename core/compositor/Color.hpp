#pragma once
// Colours of the frame layout and the caption renderer, read from the model's colour texts.

#include <array>
#include <string_view>

namespace ostraline {

// Red, green, blue, alpha in 0 to 1.
using Float4 = std::array<float, 4>;

// The colour a text names: surrounding spaces and tabs ignored, one leading "#" optional, then
// exactly 6 (RRGGBB, opaque) or 8 (RRGGBBAA) hexadecimal digits. Anything else is opaque black.
// The numbers are used as they stand: no colour-space conversion.
Float4 colorFromHex(std::string_view hex);

} // namespace ostraline
