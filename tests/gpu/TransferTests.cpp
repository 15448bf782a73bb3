#include "GpuTestSupport.hpp"
#include "gpu/FullScreenTriangle.hpp"
#include "gpu/GpuError.hpp"
#include "gpu/GpuTexture.hpp"
#include "gpu/RenderTarget.hpp"
#include "gpu/ShaderProgram.hpp"

#include <cstdint>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <vector>

namespace ostraline {
namespace {

using testing::fullScreenVertex;
using TransferTest = testing::GpuTest;

// Samples the texture at the pixel's own centre and writes the colour back out as a target expects.
constexpr const char* copyFragment = R"(#version 330 core
in vec2 uv;
uniform sampler2D source;
out vec4 fragColor;
void main() { fragColor = texture(source, uv).bgra; }
)";

// Writes only what the shader sees as red, into the red byte: tells a swapped channel order apart.
constexpr const char* redOnlyFragment = R"(#version 330 core
in vec2 uv;
uniform sampler2D source;
out vec4 fragColor;
void main() { fragColor = vec4(texture(source, uv).r, 0.0, 0.0, 1.0).bgra; }
)";

// Every byte differs from its neighbours and from its mirror images, so a flip or a swap shows.
std::vector<std::uint8_t> pattern(int width, int height, std::size_t bytesPerRow) {
    std::vector<std::uint8_t> bytes(bytesPerRow * static_cast<std::size_t>(height), 0xEE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                bytes[static_cast<std::size_t>(y) * bytesPerRow + static_cast<std::size_t>(x) * 4 +
                      static_cast<std::size_t>(c)] =
                    static_cast<std::uint8_t>((x * 7 + y * 31 + c * 64 + 3) & 0xFF);
    return bytes;
}

void drawSampling(const char* fragment, const GpuTexture& texture, RenderTarget& target) {
    ShaderProgram program(fullScreenVertex, fragment);
    ASSERT_TRUE(program.setSampler("source", 0));
    FullScreenTriangle triangle;
    texture.bind(0);
    target.bind();
    program.use();
    triangle.draw();
}

TEST_F(TransferTest, UploadSampleReadbackKeepsBgraBytesAndRowOrder) {
    constexpr int width = 37; // odd width: rows are not a multiple of 8 bytes
    constexpr int height = 19;
    struct Strides {
        std::size_t upload;
        std::size_t readback;
    };
    for (Strides strides : {Strides{width * 4, width * 4}, Strides{width * 4 + 12, width * 4 + 20}}) {
        SCOPED_TRACE("upload stride " + std::to_string(strides.upload) + ", readback stride " +
                     std::to_string(strides.readback));
        const std::vector<std::uint8_t> input = pattern(width, height, strides.upload);
        const GpuTexture texture = GpuTexture::fromBgra(input, width, height, strides.upload);
        RenderTarget target(width, height);
        drawSampling(copyFragment, texture, target);

        std::vector<std::uint8_t> output(strides.readback * height, 0x5A);
        target.readBgra(output, strides.readback);
        for (int y = 0; y < height; ++y) {
            for (std::size_t i = 0; i < width * 4u; ++i) {
                const std::uint8_t in = input[y * strides.upload + i];
                const std::uint8_t out = output[y * strides.readback + i];
                ASSERT_EQ(in, out) << "row " << y << " byte " << i;
            }
            for (std::size_t i = width * 4u; i < strides.readback; ++i)
                ASSERT_EQ(output[y * strides.readback + i], 0x5A) << "padding of row " << y << " was written";
        }
    }
}

TEST_F(TransferTest, ShadersSeeTrueColoursOfBgraBytes) {
    // One pixel of pure red in memory order B, G, R, A.
    const std::uint8_t red[4] = {0, 0, 255, 255};
    const GpuTexture texture = GpuTexture::fromBgra(red, 1, 1, 4);
    RenderTarget target(2, 2);
    drawSampling(redOnlyFragment, texture, target);
    const auto pixels = target.readBgra();
    EXPECT_EQ(pixels[0], 0);   // blue byte
    EXPECT_EQ(pixels[2], 255); // red byte: the shader saw red in .r

    // The target's own texture samples as true colour again.
    RenderTarget second(2, 2);
    drawSampling(redOnlyFragment, target.texture(), second);
    EXPECT_EQ(second.readBgra()[2], 255);
}

TEST_F(TransferTest, OneLevelTexturesSampleWhenMinified) {
    // Drawn into a smaller target the texture is minified: a mipmap filter would sample black.
    std::vector<std::uint8_t> white(64 * 64 * 4, 255);
    const GpuTexture texture = GpuTexture::fromBgra(white, 64, 64, 64 * 4);
    RenderTarget target(8, 8);
    drawSampling(copyFragment, texture, target);
    EXPECT_EQ(target.readBgra()[4 * 9], 255);
}

TEST_F(TransferTest, RefusesBadSizesAndShortMemory) {
    struct Size {
        int width;
        int height;
    };
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    for (Size size : {Size{0, 4}, Size{4, 0}, Size{-1, 4}, Size{maxSize + 1, 1}}) {
        try {
            GpuTexture texture(size.width, size.height);
            ADD_FAILURE() << size.width << " x " << size.height << " was made";
        } catch (const GpuError& error) {
            EXPECT_EQ(error.kind(), GpuError::Kind::textureUnavailable);
        }
    }

    GpuTexture texture(4, 2);
    RenderTarget target(4, 2);
    std::vector<std::uint8_t> bytes(4 * 4 * 2);
    const auto expectTransferFailure = [](auto&& call, const char* label) {
        try {
            call();
            ADD_FAILURE() << label << " succeeded";
        } catch (const GpuError& error) {
            EXPECT_EQ(error.kind(), GpuError::Kind::transferFailed) << label;
        }
    };
    expectTransferFailure([&] { texture.upload(std::span(bytes).first(bytes.size() - 1), 16); },
                          "short upload");
    expectTransferFailure([&] { texture.upload(bytes, 12); }, "upload rows narrower than the picture");
    expectTransferFailure([&] { target.readBgra(std::span(bytes).first(bytes.size() - 1), 16); },
                          "short readback");
    expectTransferFailure([&] { target.readBgra(bytes, 8); }, "readback rows narrower than the picture");
    // The last row needs only its pixels, not a whole stride of padding.
    const std::vector<std::uint8_t> padded(36 + 16);
    EXPECT_NO_THROW(texture.upload(padded, 36));
}

// Code sharing the context (the preview's widget, the player) must find its bindings and pixel-store
// settings as it left them after our uploads, readbacks and draws.
TEST_F(TransferTest, LeavesTheContextsTransferStateAlone) {
    GLuint foreignBuffers[2] = {};
    glGenBuffers(2, foreignBuffers);
    GLuint foreignTexture = 0;
    glGenTextures(1, &foreignTexture);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, foreignBuffers[0]);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, foreignBuffers[1]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 2);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, foreignTexture);
    GLuint foreignVertexArray = 0;
    glGenVertexArrays(1, &foreignVertexArray);
    glBindVertexArray(foreignVertexArray);

    const std::vector<std::uint8_t> input = pattern(5, 3, 20);
    GpuTexture texture = GpuTexture::fromBgra(input, 5, 3, 20);
    RenderTarget target(5, 3);
    ShaderProgram program(fullScreenVertex, copyFragment);
    FullScreenTriangle triangle;
    program.use();
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, texture.id());
    glActiveTexture(GL_TEXTURE0);
    program.setSampler("source", 1);
    target.bind();
    triangle.draw();
    const auto output = target.readBgra();
    EXPECT_EQ(output, input);

    auto integer = [](GLenum name) {
        GLint value = -1;
        glGetIntegerv(name, &value);
        return value;
    };
    EXPECT_EQ(integer(GL_PIXEL_UNPACK_BUFFER_BINDING), static_cast<GLint>(foreignBuffers[0]));
    EXPECT_EQ(integer(GL_PIXEL_PACK_BUFFER_BINDING), static_cast<GLint>(foreignBuffers[1]));
    EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 1);
    EXPECT_EQ(integer(GL_PACK_ALIGNMENT), 2);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(foreignTexture));
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), static_cast<GLint>(foreignVertexArray));

    glBindVertexArray(0);
    glDeleteVertexArrays(1, &foreignVertexArray);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glDeleteBuffers(2, foreignBuffers);
    glDeleteTextures(1, &foreignTexture);
}

} // namespace
} // namespace ostraline
