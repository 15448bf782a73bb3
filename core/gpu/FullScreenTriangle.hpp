#pragma once

namespace ostraline {

/// The one draw of a frame: a single triangle that covers the whole viewport, with no vertex data.
/// The vertex shader makes the positions from gl_VertexID; the usual one is
///
///     const vec2 corners[3] = vec2[3](vec2(-1.0, -3.0), vec2(-1.0, 1.0), vec2(3.0, 1.0));
///     vec2 p = corners[gl_VertexID];
///     gl_Position = vec4(p, 0.0, 1.0);
///     uv = vec2((p.x + 1.0) * 0.5, 1.0 - (p.y + 1.0) * 0.5); // (0, 0) top-left, (1, 1) bottom-right
///
/// The core profile draws nothing without a vertex array bound, so this owns an empty one (vertex arrays
/// belong to one context and are not shared).
///
/// Context and thread: made in, used in and destroyed in the GL context current on the calling thread.
/// `draw` binds the empty vertex array and puts the previously bound one back. Move-only.
class FullScreenTriangle {
public:
    /// Throws `GpuError` (noGpuDevice) without a current context.
    FullScreenTriangle();
    ~FullScreenTriangle();
    FullScreenTriangle(FullScreenTriangle&& other) noexcept;
    FullScreenTriangle& operator=(FullScreenTriangle&& other) noexcept;
    FullScreenTriangle(const FullScreenTriangle&) = delete;
    FullScreenTriangle& operator=(const FullScreenTriangle&) = delete;

    /// Draws the triangle (3 vertices from 0) with the program in use into the bound framebuffer.
    /// Throws `GpuError` (drawFailed, with the GL error) when the driver reports an error for the draw.
    void draw() const;

private:
    unsigned vertexArray_ = 0;
};

} // namespace ostraline
