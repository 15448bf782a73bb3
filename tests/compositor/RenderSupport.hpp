/*
 * Supplies rendering tests with a GL context, a compositor and a source texture, and turns a
 * rendered frame into pixels that can be compared. A picture is described as a function from
 * coordinates to colour, packed into BGRA bytes and uploaded; rendering reads the target back into
 * the same layout, which is unpacked again one pixel at a time. The context must be current before
 * the other GPU objects are made and must outlive them.
 */
#pragma once
// A headless GL context with a compositor, a source picture and readback of the finished frame.

#include "CompositorFixtures.hpp"
#include "compositor/FrameCompositor.hpp"
#include "gpu/GpuContext.hpp"
#include "gpu/GpuTexture.hpp"
#include "gpu/RenderTarget.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace ostraline::testing {

// Straight 8-bit colour in red, green, blue, alpha order.
struct Rgba {
    // Plain ints let two channels be subtracted without wrapping, as unsigned bytes assigned back
    // to a byte would.
    int r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Rgba& c) {
        return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
    }
};

// The tolerance is inclusive and applies to each channel separately: with 2, a difference of 2 in
// all four channels passes and 3 in one fails.
inline bool near(const Rgba& a, const Rgba& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

#define EXPECT_RGBA_NEAR(actual, expected, tolerance)                                                        \
    EXPECT_PRED3(::ostraline::testing::near, actual, expected, tolerance)

// A BGRA picture filled by a function of the pixel, top row first.
inline std::vector<std::uint8_t> makePicture(int width, int height,
                                             const std::function<Rgba(int, int)>& colour) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width * height * 4));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba c = colour(x, y);
            std::uint8_t* p = &bytes[static_cast<std::size_t>((y * width + x) * 4)];
            // Values are narrowed to a byte, so the function must stay within 0 to 255; 256 would
            // become 0.
            p[0] = static_cast<std::uint8_t>(c.b);
            p[1] = static_cast<std::uint8_t>(c.g);
            p[2] = static_cast<std::uint8_t>(c.r);
            p[3] = static_cast<std::uint8_t>(c.a);
        }
    return bytes;
}

// A finished frame read back, top row first.
struct Frame {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bgra;
    Rgba at(int x, int y) const {
        // Rows are packed without padding: in a frame 640 wide, pixel (1, 2) starts at byte (2 *
        // 640 + 1) * 4 = 5124. The coordinates are not checked.
        const std::uint8_t* p = &bgra[static_cast<std::size_t>((y * width + x) * 4)];
        return {p[2], p[1], p[0], p[3]};
    }
};

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = std::make_unique<GpuContext>();
        context_->makeCurrent();
        compositor_ = std::make_unique<FrameCompositor>();
        setSource(16, 9, [](int, int) { return Rgba{0, 200, 0, 255}; });
    }
    // Releases in the reverse order of SetUp, so the texture and compositor go while their context
    // still exists.
    void TearDown() override {
        source_.reset();
        compositor_.reset();
        context_.reset();
    }

    // Replaces the picture used by later calls to render. The row stride is 4 * width because
    // makePicture leaves no padding.
    void setSource(int width, int height, const std::function<Rgba(int, int)>& colour) {
        const auto bytes = makePicture(width, height, colour);
        source_ = std::make_unique<GpuTexture>(GpuTexture::fromBgra(bytes, width, height, 4u * width));
    }

    Frame render(const Project& project, int width, int height, double at = 0,
                 const std::optional<CursorFrame>& cursor = std::nullopt) {
        RenderTarget target(width, height);
        compositor_->render(*source_, target, project, at, cursor);
        return Frame{width, height, target.readBgra()};
    }

    // Declared first so that it is destroyed last, even if TearDown has not reset the members.
    std::unique_ptr<GpuContext> context_;
    std::unique_ptr<FrameCompositor> compositor_;
    std::unique_ptr<GpuTexture> source_;
};

} // namespace ostraline::testing
