#pragma once
// Splits a frame's picture into rectangles by what can show there, so that the compositor can draw
// the large plain areas with reduced variants of its program: deep inside the surface only the
// recording shows, inside an opaque device body only the body, inside its screen well only the well,
// far from the framed object only the background (and the shadow, within its reach); the caption is
// drawn by whichever reduced variant lies under it. Every other pixel (edges, device base, pointer,
// ripple, camera housing) is drawn by the full program. The split is conservative: a pixel is given a
// reduced variant only where that variant's colour is exactly the full program's. A tilted frame, or
// one with degenerate geometry, is one full rectangle.

#include "compositor/CompositorShader.hpp"
#include "compositor/FrameUniforms.hpp"

#include <vector>

namespace ostraline {

struct FrameRegion {
    // Whole pixels, origin at the top-left corner of the picture, y downwards.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    CompositorShader::Region region = CompositorShader::Region::full;
    // A reduced region under the caption: its variant draws the caption too.
    bool caption = false;
    friend bool operator==(const FrameRegion&, const FrameRegion&) = default;
};

// Rectangles that tile the width × height picture without overlap.
std::vector<FrameRegion> frameRegions(const FrameUniforms& uniforms, int width, int height);

} // namespace ostraline
