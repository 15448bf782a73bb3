#include "compositor/CompositorGeometry.hpp"

#include <algorithm>
#include <charconv>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>

namespace ostraline {
namespace {

// The shader must read each number as the frame layout and the region split do: every constant is
// one define whose text is a GLSL float literal of exactly its value.
TEST(CompositorGeometry, ShaderReadsEveryNumberAsTheTableHoldsIt) {
    std::istringstream lines(CompositorGeometry::glslDefines());
    std::set<std::string> names;
    std::string directive, name, value;
    std::size_t count = 0;
    while (lines >> directive >> name >> value) {
        ++count;
        EXPECT_EQ(directive, "#define");
        EXPECT_TRUE(names.insert(name).second) << name << " defined twice";
        EXPECT_NE(value.find_first_of(".e"), std::string::npos) << name << " = " << value << " is no float";
        double read = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), read);
        EXPECT_EQ(error, std::errc{}) << name;
        EXPECT_EQ(end, value.data() + value.size()) << name << " = " << value;
        const auto* constant = std::find_if(CompositorGeometry::all.begin(), CompositorGeometry::all.end(),
                                            [&](const ShaderConstant& c) { return c.name == name; });
        ASSERT_NE(constant, CompositorGeometry::all.end()) << name;
        EXPECT_EQ(read, constant->value) << name;
    }
    EXPECT_EQ(count, CompositorGeometry::all.size());
}

} // namespace
} // namespace ostraline
