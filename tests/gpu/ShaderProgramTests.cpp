/*
 * Runs ShaderProgram against the driver on a headless context: the errors thrown for source that
 * does not compile or link, the orientation and byte order of a drawn picture, the std140 layout
 * reported and the uniform blocks bound. The drawing tests send a full-screen triangle into a
 * RenderTarget and compare the bytes read back. GPU objects are locals of the test bodies, so they
 * are gone before the fixture drops its context.
 */
#include "GpuTestSupport.hpp"
#include "gpu/FullScreenTriangle.hpp"
#include "gpu/GpuError.hpp"
#include "gpu/RenderTarget.hpp"
#include "gpu/ShaderProgram.hpp"
#include "gpu/UniformBuffer.hpp"

#include <cstring>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <string>

namespace ostraline {
namespace {

using testing::fullScreenVertex;
using ShaderProgramTest = testing::GpuTest;

// Valid on its own, so in the case of the broken vertex stage the error can only be about that
// stage.
constexpr const char* solidFragment = R"(#version 330 core
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

struct BrokenCase {
    const char* label;
    const char* vertex;
    const char* fragment;
    const char* stage;     // how the error text starts
    const char* mentioned; // what the driver's log must name
};

// In the third case each stage compiles and only linking fails: the vertex stage writes uv as a
// vec2, the fragment stage reads a vec3.
TEST_F(ShaderProgramTest, BrokenSourceReportsTheDriversLog) {
    const BrokenCase cases[] = {
        {"fragment uses an undeclared name", fullScreenVertex,
         "#version 330 core\nout vec4 fragColor;\nvoid main() { fragColor = undeclaredColour; }\n",
         "fragment shader: ", "undeclaredColour"},
        {"vertex has a syntax error", "#version 330 core\nvoid main() { gl_Position = vec4(1.0) }\n",
         solidFragment, "vertex shader: ", "error"},
        {"stages disagree on an interface", fullScreenVertex,
         "#version 330 core\nin vec3 uv;\nout vec4 fragColor;\nvoid main() { fragColor = vec4(uv, 1.0); }\n",
         "program: ", "uv"},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            ShaderProgram program(c.vertex, c.fragment);
            ADD_FAILURE() << "compiled and linked";
        } catch (const GpuError& error) {
            EXPECT_EQ(error.kind(), GpuError::Kind::shaderCompilationFailed);
            // With position 0, rfind matches only at the very start, which makes this a prefix
            // test.
            EXPECT_EQ(error.detail().rfind(c.stage, 0), 0u) << error.detail();
            EXPECT_NE(error.detail().find(c.mentioned), std::string::npos) << error.detail();
            EXPECT_GT(error.detail().size(), std::strlen(c.stage) + 5) << "the log itself is missing";
            EXPECT_NE(std::string(error.what()).find(error.detail()), std::string::npos);
        }
    }
}

// A horizontal and vertical ramp: red follows x, green follows y from the picture's top, blue is fixed.
// Row 0 of the readback must be the top, and the shader's colour must come back as B, G, R, A bytes.
TEST_F(ShaderProgramTest, RenderedGradientReadsBackTopRowFirstAsBgra) {
    ShaderProgram program(fullScreenVertex, R"(#version 330 core
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = vec4(uv.x, uv.y, 0.25, 0.5).bgra; }
)");
    FullScreenTriangle triangle;
    constexpr int width = 64;
    constexpr int height = 32;
    RenderTarget target(width, height);
    // Starts from alpha 0, so a pixel the triangle missed fails the check for 127.5 below.
    target.clear(0, 0, 0, 0);
    program.use();
    triangle.draw();
    const std::vector<std::uint8_t> pixels = target.readBgra();

    const std::pair<int, int> probes[] = {{0, 0}, {63, 0}, {0, 31}, {63, 31}, {20, 7}, {41, 25}};
    for (auto [x, y] : probes) {
        SCOPED_TRACE("pixel " + std::to_string(x) + ", " + std::to_string(y));
        const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
        // uv is interpolated at pixel centres, hence the half: x = 20 gives 20.5 / 64 * 255 =
        // 81.7, and y = 7 gives 7.5 / 32 * 255 = 59.8.
        const double red = (x + 0.5) / width * 255.0;
        const double green = (y + 0.5) / height * 255.0;
        EXPECT_NEAR(p[0], 0.25 * 255.0, 1.0);
        EXPECT_NEAR(p[1], green, 1.0);
        EXPECT_NEAR(p[2], red, 1.0);
        EXPECT_NEAR(p[3], 0.5 * 255.0, 1.0);
    }
}

TEST_F(ShaderProgramTest, UniformBlockLayoutIsTheDriversStd140) {
    ShaderProgram program(fullScreenVertex, R"(#version 330 core
layout(std140) uniform Block {
    vec2 size;
    float amount;
    vec4 colour;
    mat3 transform;
    float weights[3];
    float neverRead;
};
out vec4 fragColor;
void main() { fragColor = colour * amount + vec4(transform[2], size.x) + vec4(weights[2]); }
)");
    ASSERT_FALSE(program.uniformBlockLayout("Missing").has_value());
    const auto layout = program.uniformBlockLayout("Block");
    ASSERT_TRUE(layout.has_value());
    // By std140's rules the mat3 takes three 16-byte columns (32 to 80) and each float of weights
    // 16 bytes (80 to 128). neverRead ends at 132, and the block rounds up to a multiple of 16:
    // 144.
    EXPECT_EQ(layout->size, 144);
    struct Expected {
        const char* name;
        int offset;
        int arrayStride;
        int matrixStride;
    };
    // A stride is 0 where the member is not an array or matrix. The array is listed under the name
    // of its first element.
    const Expected expected[] = {{"size", 0, 0, 0},         {"amount", 8, 0, 0},
                                 {"colour", 16, 0, 0},      {"transform", 32, 0, 16},
                                 {"weights[0]", 80, 16, 0}, {"neverRead", 128, 0, 0}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const ShaderProgram::BlockMember* member = layout->member(e.name);
        ASSERT_NE(member, nullptr) << "std140 members are reported even when unused";
        EXPECT_EQ(member->offset, e.offset);
        EXPECT_EQ(member->arrayStride, e.arrayStride);
        EXPECT_EQ(member->matrixStride, e.matrixStride);
    }
    EXPECT_EQ(layout->member("weights[0]")->arraySize, 3);
    EXPECT_EQ(layout->member("transform")->type, static_cast<unsigned>(GL_FLOAT_MAT3));
}

TEST_F(ShaderProgramTest, UniformBufferFeedsTheDraw) {
    ShaderProgram program(fullScreenVertex, R"(#version 330 core
layout(std140) uniform Frame { vec4 colour; float scale; };
out vec4 fragColor;
void main() { fragColor = (colour * scale).bgra; }
)");
    // Mirrors the block byte for byte: 20 bytes of data, padded to the 32 that std140 rounds the
    // block up to.
    struct Frame {
        float colour[4];
        float scale;
        float padding[3];
    };
    ASSERT_EQ(program.uniformBlockLayout("Frame")->size, static_cast<int>(sizeof(Frame)));
    // The block and the buffer meet at binding point 3, so this number must match buffer.bind(3)
    // in the loop.
    ASSERT_TRUE(program.bindUniformBlock("Frame", 3));
    EXPECT_FALSE(program.bindUniformBlock("Other", 3));
    UniformBuffer buffer(sizeof(Frame));
    FullScreenTriangle triangle;
    RenderTarget target(4, 4);

    // Two frames in a row: the second draw must see the second block, not the first.
    const Frame frames[] = {{{1.0f, 0.5f, 0.0f, 1.0f}, 1.0f, {}}, {{0.0f, 1.0f, 1.0f, 1.0f}, 0.5f, {}}};
    // In B, G, R, A order. The second frame is (0, 1, 1, 1) * 0.5, which .bgra turns into (0.5,
    // 0.5, 0, 0.5); 0.5 * 255 = 127.5 is within 1 of 128.
    const std::uint8_t expected[2][4] = {{0, 128, 255, 255}, {128, 128, 0, 128}};
    for (int i = 0; i < 2; ++i) {
        buffer.updateWith(frames[i]);
        buffer.bind(3);
        target.bind();
        program.use();
        triangle.draw();
        const auto pixels = target.readBgra();
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_NEAR(pixels[static_cast<std::size_t>(channel)], expected[i][channel], 1) << "frame " << i;
    }

    // Four bytes for a buffer made for 32 must be refused.
    const std::byte tooShort[4] = {};
    EXPECT_THROW(buffer.update(tooShort), GpuError);
}

} // namespace
} // namespace ostraline
