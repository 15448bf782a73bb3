#pragma once

#include "gpu/GpuContext.hpp"

#include <gtest/gtest.h>
#include <memory>

namespace ostraline::testing {

/// A headless context made current on the test's thread for the length of one test.
class GpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = std::make_unique<GpuContext>();
        context_->makeCurrent();
    }
    void TearDown() override { context_.reset(); }

    GpuContext& context() { return *context_; }

private:
    std::unique_ptr<GpuContext> context_;
};

/// The full-screen triangle's vertex stage, with uv (0, 0) at the picture's top-left corner.
inline constexpr const char* fullScreenVertex = R"(#version 330 core
out vec2 uv;
void main() {
    const vec2 corners[3] = vec2[3](vec2(-1.0, -3.0), vec2(-1.0, 1.0), vec2(3.0, 1.0));
    vec2 p = corners[gl_VertexID];
    uv = vec2((p.x + 1.0) * 0.5, 1.0 - (p.y + 1.0) * 0.5);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

} // namespace ostraline::testing
