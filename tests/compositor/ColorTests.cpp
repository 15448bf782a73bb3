#include "compositor/Color.hpp"

#include <gtest/gtest.h>
#include <string>

namespace ostraline {
namespace {

struct ColorCase {
    std::string text;
    Float4 expected;
};

constexpr float c(int byte) {
    return static_cast<float>(byte / 255.0);
}

TEST(ColorFromHex, ReadsTheTextOrGivesOpaqueBlack) {
    const Float4 black{0, 0, 0, 1};
    const ColorCase cases[] = {
        {"#101014", {c(16), c(16), c(20), 1}},
        {" ff0000 ", {1, 0, 0, 1}},
        {"\t#00ff00\t", {0, 1, 0, 1}},
        {"\xC2\xA0#0000FF\xE2\x80\x83", {0, 0, 1, 1}}, // no-break space and em space are trimmed
        {"#FF000080", {1, 0, 0, c(128)}},
        {"+FFFFF", {c(0x0F), 1, 1, 1}}, // a leading plus sign parses, as by the standard parser
        {"#ABCDE", black},
        {"#ABCDEF0", black},
        {"red", black},
        {"", black},
        {"#GG0000", black},
        {"##FF0000", black},  // only one number sign is dropped
        {"\n#FF0000", black}, // line breaks are not trimmed
        {"#-FFFFF", black},   // no sign but plus
        {"#FF 000", black},
    };
    for (const auto& [text, expected] : cases) {
        const Float4 colour = colorFromHex(text);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(colour[i], expected[i]) << "text \"" << text << "\" channel " << i;
    }
}

} // namespace
} // namespace ostraline
