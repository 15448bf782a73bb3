/*
 * Assembles the GLSL text of the compositor's program. The vertex text is one constant; the
 * fragment text is put together for a variant: version line, geometry numbers, region codes and
 * pass switches, then one shared body whose preprocessor tests drop passes or pick a reduced
 * branch. Nothing is compiled or kept here, and the same variant gives the same text, so a caller
 * can cache programs by variant. In the body a pixel goes from uv to canvas position and, through
 * the inverse tilt, to scene position: background and caption read the first, the layers between
 * them the second.
 */
#include "compositor/CompositorShader.hpp"

#include "compositor/CompositorGeometry.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace ostraline {
namespace {

// The corners come from gl_VertexID alone, so the draw needs no vertex attributes. Ids 0, 1 and 2
// give the positions (-1, -3), (-1, 1) and (3, 1) with uv (0, 2), (0, 0) and (2, 0). The long side
// passes through the clip corner (1, -1), where uv is (1, 1), so the target is just covered and uv
// stays within 0 to 1 on it. The corners run clockwise in clip space: under GL's default front
// face this is a back face, which back-face culling would drop.
constexpr std::string_view vertex = R"glsl(#version 330 core
out vec2 uv;

// One triangle that covers the target; uv runs from (0, 0) at the top-left corner of the picture to
// (1, 1) at the bottom-right (clip space is bottom-up, the layout top-down).
void compositorVertex() {
    vec2 position = gl_VertexID == 0 ? vec2(-1.0, -3.0) : (gl_VertexID == 1 ? vec2(-1.0, 1.0) : vec2(3.0, 1.0));
    gl_Position = vec4(position, 0.0, 1.0);
    uv = vec2((position.x + 1.0) * 0.5, 1.0 - (position.y + 1.0) * 0.5);
}

void main() { compositorVertex(); }
)glsl";

// The fragment stage after its version line and its defines: the geometry table's numbers, the region
// names, and the switches of one variant (REGION, PASS_TILT, PASS_SHADOW, PASS_DEVICE, BACKGROUND_MODE,
// PASS_CAPTION) that leave out passes a frame does not draw and pick the region variants.
constexpr std::string_view fragmentBody = R"glsl(
layout(std140) uniform Uniforms {
    vec4 backgroundTop;
    vec4 backgroundBottom;
    vec4 shadowColor;
    vec2 canvasSize;
    vec2 surfaceOrigin;
    vec2 surfaceSize;
    vec2 cameraCenter;
    float cameraScale;
    float cornerRadius;
    float shadowRadius;
    vec2 shadowOffset;
    float gradientAngle;
    float backgroundMode;
    vec2 cursorPosition;
    vec2 ripplePosition;
    float cursorSize;
    float cursorOpacity;
    float rippleProgress;
    vec2 bodyOrigin;
    vec2 bodySize;
    vec2 screenOrigin;
    vec2 screenSize;
    vec4 bodyColor;
    float bodyRadius;
    float screenRadius;
    float deviceMode;
    float notchWidth;
    vec2 captionOrigin;
    vec2 captionSize;
    mat3 tiltInverse;
    vec2 tiltCenter;
    float tiltEnabled;
    vec2 sourceCrop;
};

uniform sampler2D sourceTexture;
uniform sampler2D captionTexture;
uniform int bgraTarget;

in vec2 uv;
out vec4 fragColor;

// The screen well's black, also the camera housing's.
const vec4 wellColour = vec4(0.02, 0.02, 0.025, 1.0);

// Source-over on premultiplied colours.
vec4 over(vec4 src, vec4 dst) { return src + dst * (1.0 - src.a); }

vec4 premul(vec4 c, float coverage) {
    float a = c.a * coverage;
    return vec4(c.rgb * a, a);
}

// Signed distance to a rounded rectangle centred at the origin (negative inside).
float box(vec2 p, vec2 halfSize, float r) {
    vec2 q = abs(p) - halfSize + r;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

// Exact signed distance to the triangle a, b, c (negative inside), for either winding.
float tri(vec2 p, vec2 a, vec2 b, vec2 c) {
    vec2 e0 = b - a, e1 = c - b, e2 = a - c;
    vec2 v0 = p - a, v1 = p - b, v2 = p - c;
    vec2 pq0 = v0 - e0 * clamp(dot(v0, e0) / dot(e0, e0), 0.0, 1.0);
    vec2 pq1 = v1 - e1 * clamp(dot(v1, e1) / dot(e1, e1), 0.0, 1.0);
    vec2 pq2 = v2 - e2 * clamp(dot(v2, e2) / dot(e2, e2), 0.0, 1.0);
    float s = sign(e0.x * e2.y - e0.y * e2.x);
    vec2 d = min(min(vec2(dot(pq0, pq0), s * (v0.x * e0.y - v0.y * e0.x)),
                     vec2(dot(pq1, pq1), s * (v1.x * e1.y - v1.y * e1.x))),
                 vec2(dot(pq2, pq2), s * (v2.x * e2.y - v2.y * e2.x)));
    return -sqrt(d.x) * sign(d.y);
}

float edgeCoverage(float d) { return 1.0 - smoothstep(-1.0, 1.0, d); }

// A divisor kept away from zero with its sign: an empty surface or crop must not give 0 / 0.
vec2 safeDivisor(vec2 v) {
    return mix(v, vec2(DIVISOR_FLOOR), lessThan(abs(v), vec2(DIVISOR_FLOOR)));
}

// A source-space position (0 to 1 over the recording) on the surface, locked to the content.
vec2 onSurface(vec2 position) {
    vec2 local = (position - cameraCenter) * cameraScale / safeDivisor(sourceCrop) + 0.5;
    return surfaceOrigin + local * surfaceSize;
}

// Pass 1: the canvas's own colour at a pixel, premultiplied.
vec4 backgroundColour(vec2 pixel) {
#if BACKGROUND_MODE < 0
    float mode = backgroundMode;
#else
    float mode = float(BACKGROUND_MODE);
#endif
    if (mode > 1.5) return vec4(0.0);
    if (mode < 0.5) return premul(backgroundTop, 1.0);
    vec2 dir = vec2(cos(gradientAngle), sin(gradientAngle));
    float extent = abs(dir.x) * canvasSize.x + abs(dir.y) * canvasSize.y;
    float t = clamp(dot(pixel - canvasSize * 0.5, dir) / max(extent, 1.0) + 0.5, 0.0, 1.0);
    return premul(mix(backgroundTop, backgroundBottom, t), 1.0);
}

// Pass 2: how much of the shadow falls on a pixel. The object that casts it is the device body, or
// the surface without a device.
float shadowCoverage(vec2 scenePixel, vec2 halfSize, vec2 centre, bool hasDevice) {
    vec2 shadowHalf = hasDevice ? bodySize * 0.5 : halfSize;
    vec2 shadowCentre = hasDevice ? bodyOrigin + bodySize * 0.5 : centre;
    float shadowCorner = hasDevice ? bodyRadius : cornerRadius;
    float d = box(scenePixel - shadowCentre - shadowOffset, shadowHalf, shadowCorner);
    return 1.0 - smoothstep(0.0, shadowRadius, d);
}

// Pass 8: the caption picture over a colour; the picture is premultiplied already.
vec4 withCaption(vec4 colour, vec2 pixel) {
    if (captionSize.x > 0.5 && captionSize.y > 0.5) {
        vec2 local = (pixel - captionOrigin) / captionSize;
        if (all(greaterThanEqual(local, vec2(0.0))) && all(lessThanEqual(local, vec2(1.0))))
            colour = over(texture(captionTexture, local), colour);
    }
    return colour;
}

#if PASS_CAPTION
#define REDUCED_CAPTION(colour) withCaption(colour, pixel)
#else
#define REDUCED_CAPTION(colour) (colour)
#endif

// Pass 9: back to straight alpha.
vec4 straight(vec4 colour) {
    float a = colour.a;
    return a > 0.0001 ? vec4(colour.rgb / a, a) : vec4(0.0, 0.0, 0.0, a);
}

// Pass 3: the device frame over a colour: base, body, screen well.
vec4 withDeviceFrame(vec4 colour, vec2 scenePixel) {
    if (deviceMode > 2.5) { // a laptop or a display stands on a base
        float baseHeight = bodySize.y * BASE_HEIGHT;
        vec2 bodyBottom = vec2(bodyOrigin.x + bodySize.x * 0.5, bodyOrigin.y + bodySize.y);
        if (deviceMode > 3.5) {
            float neck = box(scenePixel - (bodyBottom + vec2(0.0, baseHeight * DISPLAY_NECK_HALF_HEIGHT)),
                             vec2(bodySize.x * DISPLAY_NECK_WIDTH * 0.5, baseHeight * DISPLAY_NECK_HALF_HEIGHT),
                             baseHeight * DISPLAY_NECK_CORNER);
            float foot = box(scenePixel - (bodyBottom + vec2(0.0, baseHeight * DISPLAY_FOOT_CENTRE)),
                             vec2(bodySize.x * DISPLAY_FOOT_WIDTH * 0.5, baseHeight * DISPLAY_FOOT_HALF_HEIGHT),
                             baseHeight * DISPLAY_FOOT_CORNER);
            colour = over(premul(bodyColor, edgeCoverage(min(neck, foot))), colour);
        } else {
            float slab = box(scenePixel - (bodyBottom + vec2(0.0, baseHeight * LAPTOP_SLAB_HALF_HEIGHT)),
                             vec2(bodySize.x * LAPTOP_SLAB_WIDTH * 0.5, baseHeight * LAPTOP_SLAB_HALF_HEIGHT),
                             baseHeight * LAPTOP_SLAB_HALF_HEIGHT * LAPTOP_SLAB_CORNER);
            colour = over(premul(bodyColor, edgeCoverage(slab)), colour);
        }
    }
    float body = box(scenePixel - (bodyOrigin + bodySize * 0.5), bodySize * 0.5, bodyRadius);
    colour = over(premul(bodyColor, edgeCoverage(body)), colour);
    float well = box(scenePixel - (screenOrigin + screenSize * 0.5), screenSize * 0.5, screenRadius);
    return over(premul(wellColour, edgeCoverage(well)), colour);
}

// Pass 5: the click ripple over a colour, within the surface's edge coverage.
vec4 withRipple(vec4 colour, vec2 scenePixel, float coverage) {
    vec2 ripplePixel = onSurface(ripplePosition);
    float radius = mix(RIPPLE_START_RADIUS, cursorSize * RIPPLE_END_RADIUS, rippleProgress) * cameraScale;
    float ring = abs(distance(scenePixel, ripplePixel) - radius);
    float thickness = max(RIPPLE_MINIMUM_THICKNESS, cursorSize * RIPPLE_THICKNESS * cameraScale);
    // Beyond the ring's thickness its alpha is exactly 0.
    if (ring < thickness) {
        float alpha = (1.0 - smoothstep(0.0, thickness, ring)) * (1.0 - rippleProgress) * 0.9;
        colour = over(premul(vec4(1.0), alpha * coverage), colour);
    }
    return colour;
}

// Pass 6: the pointer over a colour: a black-outlined white arrow, its tip at the pointer position.
vec4 withPointer(vec4 colour, vec2 scenePixel) {
    float size = cursorSize * cameraScale;
    vec2 q = scenePixel - onSurface(cursorPosition);
    // Outside the arrow's bounds, widened by the outline and its soft edge, nothing is drawn.
    vec2 reach = vec2(abs(size) * POINTER_OUTLINE + POINTER_REACH);
    vec2 extent = vec2(POINTER_WIDTH, POINTER_HEIGHT) * size;
    bool nearPointer = all(greaterThan(q, min(vec2(0.0), extent) - reach)) &&
                       all(lessThan(q, max(vec2(0.0), extent) + reach));
    if (cursorOpacity > 0.001 && abs(size) > 1e-6 && nearPointer) {
        // The arrow's head and its tail, their outer corners on the bounds.
        float cd = min(tri(q, vec2(0.0), vec2(0.0, 1.0) * size, vec2(POINTER_WIDTH, 0.70) * size),
                       tri(q, vec2(0.26, 0.62) * size, vec2(0.50, 1.02) * size, vec2(0.30, POINTER_HEIGHT) * size));
        float outline = 1.0 - smoothstep(0.0, POINTER_SOFT_EDGE, cd - size * POINTER_OUTLINE);
        float fill = 1.0 - smoothstep(0.0, POINTER_SOFT_EDGE, cd);
        colour = over(premul(vec4(0.0, 0.0, 0.0, 1.0), outline * cursorOpacity), colour);
        colour = over(premul(vec4(1.0), fill * cursorOpacity), colour);
    }
    return colour;
}

// Pass 7: the camera housing straddling the screen's top edge, over a colour.
vec4 withCameraHousing(vec4 colour, vec2 scenePixel) {
    float notchHeight = bodySize.x * NOTCH_HEIGHT;
    float notch = box(scenePixel - vec2(screenOrigin.x + screenSize.x * 0.5, screenOrigin.y),
                      vec2(notchWidth * 0.5, notchHeight * 0.5), notchHeight * 0.5);
    return over(premul(wellColour, edgeCoverage(notch)), colour);
}

vec4 compositorFragment() {
    vec2 pixel = uv * canvasSize;

    vec2 scenePixel = pixel;
#if PASS_TILT
    if (tiltEnabled > 0.5) {
        vec3 m = tiltInverse * vec3(pixel - tiltCenter, 1.0);
        if (abs(m.z) < 1e-6) return vec4(0.0);
        scenePixel = m.xy / m.z + tiltCenter;
    }
#endif

    vec2 halfSize = surfaceSize * 0.5;
    vec2 centre = surfaceOrigin + halfSize;
    float d = box(scenePixel - centre, halfSize, cornerRadius);
    bool hasDevice = deviceMode > 0.5;
    vec4 colour = vec4(0.0);

#if REGION == REGION_BACKGROUND
    // Out of reach of every layer but the background (and the caption, where the variant has it).
    colour = backgroundColour(pixel);
    return straight(REDUCED_CAPTION(colour));
#elif REGION == REGION_SHADOW
    // Out of reach of every layer but the background and the shadow.
    colour = backgroundColour(pixel);
    colour = over(premul(shadowColor, shadowCoverage(scenePixel, halfSize, centre, hasDevice)), colour);
    return straight(REDUCED_CAPTION(colour));
#elif REGION == REGION_BODY
    // Inside an opaque device body: the body covers whatever lies under it.
    colour = premul(bodyColor, 1.0);
    return straight(REDUCED_CAPTION(colour));
#elif REGION == REGION_WELL
    // Inside the screen well: its black covers whatever lies under it.
    colour = premul(wellColour, 1.0);
    return straight(REDUCED_CAPTION(colour));
#elif REGION == REGION_INTERIOR
    // Deep inside the surface (d <= -1) the recording covers fully: what lies under it cannot show.
    vec2 local = (scenePixel - surfaceOrigin) / surfaceSize;
    vec2 samplePosition = ((local - 0.5) * sourceCrop) / max(cameraScale, DIVISOR_FLOOR) + cameraCenter;
    colour = vec4(texture(sourceTexture, clamp(samplePosition, 0.0, 1.0)).rgb, 1.0);
#if PASS_CAPTION
    return straight(withCaption(colour, pixel));
#else
    return colour; // opaque: straight already
#endif
#else
    // Where the recording covers fully (d <= -1) the layers under it cannot show: skip them.
    if (d > -1.0) {
        // 1. Background, on the untilted canvas.
        colour = backgroundColour(pixel);
#if PASS_SHADOW
        // 2. Drop shadow of the device body, or of the surface without one.
        if (shadowRadius > 0.0)
            colour = over(premul(shadowColor, shadowCoverage(scenePixel, halfSize, centre, hasDevice)), colour);
#endif
#if PASS_DEVICE
        // 3. Device frame.
        if (hasDevice) colour = withDeviceFrame(colour, scenePixel);
#endif
    }

    // 4. Surface: the recording through crop and camera. An empty surface shows nothing.
    if (d < 1.0 && all(greaterThanEqual(abs(surfaceSize), vec2(DIVISOR_FLOOR)))) {
        vec2 local = (scenePixel - surfaceOrigin) / surfaceSize;
        vec2 samplePosition = ((local - 0.5) * sourceCrop) / max(cameraScale, DIVISOR_FLOOR) + cameraCenter;
        vec4 frame = texture(sourceTexture, clamp(samplePosition, 0.0, 1.0));
        float coverage = edgeCoverage(d);
        colour = over(premul(vec4(frame.rgb, 1.0), coverage), colour);
        // 5. Click ripple.
        if (rippleProgress >= 0.0) colour = withRipple(colour, scenePixel, coverage);
        // 6. Pointer.
        colour = withPointer(colour, scenePixel);
    }

#if PASS_DEVICE
    // 7. Camera housing.
    if (hasDevice && notchWidth > 0.0) colour = withCameraHousing(colour, scenePixel);
#endif

    // 8. Caption, on the untilted canvas, over everything.
    colour = withCaption(colour, pixel);

    // 9. Back to straight alpha.
    return straight(colour);
#endif
}

void main() {
    vec4 colour = compositorFragment();
    fragColor = bgraTarget != 0 ? colour.bgra : colour;
}
)glsl";

// The regions by the names the shader tests them with, in the order of their codes.
constexpr std::array<std::pair<CompositorShader::Region, std::string_view>, 6> regionNames{{
    {CompositorShader::Region::full, "REGION_FULL"},
    {CompositorShader::Region::interior, "REGION_INTERIOR"},
    {CompositorShader::Region::background, "REGION_BACKGROUND"},
    {CompositorShader::Region::shadow, "REGION_SHADOW"},
    {CompositorShader::Region::body, "REGION_BODY"},
    {CompositorShader::Region::well, "REGION_WELL"},
}};
// `fragmentSource` uses a region's code as an index into `regionNames`, so entry i must hold the
// region with code i. With the entries of interior and body swapped, index 1 would hold code 4 and
// the build stops here, instead of a variant quietly getting another region's branch. The check
// walks the entries of the table only, so a region added to the enum needs its entry, and the
// array's size, changed along with it.
static_assert([] {
    for (std::size_t i = 0; i < regionNames.size(); ++i)
        if (static_cast<std::size_t>(regionNames[i].first) != i) return false;
    return true;
}());

} // namespace

// The same vertex text serves every variant, since the switches concern the fragment stage alone.
// The view points at a constant with static lifetime, so it may be kept. Its output `uv` has to
// match the fragment body's input by name and type, or the program does not link.
std::string_view CompositorShader::vertexSource() {
    return vertex;
}

// A default `Variant` has the region full, each pass switched on and no fixed background, so the
// tilt, shadow, device and background choices are all made from the uniform block while drawing.
std::string CompositorShader::fragmentSource() {
    return fragmentSource(Variant{});
}

// The order of the pieces matters: GLSL lets nothing but blanks and comments stand before the
// version line, and a name must be defined before the body's `#if` lines test it. The defines go
// between the two for that reason. A switch set to 1 only allows its pass, which still looks at
// the uniforms; a switch set to 0 removes it, so a variant may say 0 only for frames or regions in
// which the pass would draw nothing.
std::string CompositorShader::fragmentSource(const Variant& variant) {
    // The body tests the switches by value (`#if PASS_TILT`), so an off switch is written as 0 and
    // not left out: GLSL, unlike C, does not read an undefined name in `#if` as 0. The newline
    // belongs to the value because a define runs to the end of its line.
    const auto flag = [](bool on) { return on ? "1\n" : "0\n"; };
    std::string text = "#version 330 core\n";
    // The body uses these names without defining them, so removing or renaming a constant of the
    // table breaks the compilation of the shader, not of the C++ code. The values arrive as float
    // literals: 2.0 becomes "2.0", not "2", and 0.0001 becomes "1e-04".
    text += CompositorGeometry::glslDefines();
    // Gives the names their codes, for example `#define REGION_WELL 5`. All of them are written
    // whatever the variant, because the body's chain of `#if` and `#elif` compares REGION with
    // several of them in turn.
    for (const auto& [region, name] : regionNames)
        text += "#define " + std::string(name) + " " + std::to_string(static_cast<int>(region)) + "\n";
    // Chooses the branch: for the region body, index 4 gives `#define REGION REGION_BODY`, which
    // the preprocessor expands to 4 when it compares. The full region has no test of its own in
    // the body; it takes the final `#else`, so a region without a branch there would also run the
    // full set of passes.
    text +=
        "#define REGION " + std::string(regionNames[static_cast<std::size_t>(variant.region)].second) + "\n";
    // The tilt comes before the region branches, so this switch acts on reduced variants too. With
    // 0, the scene position is simply the canvas position.
    text += std::string("#define PASS_TILT ") + flag(variant.tilt);
    // Read only by the full branch. The shadow region's branch draws its shadow whatever this
    // says.
    text += std::string("#define PASS_SHADOW ") + flag(variant.shadow);
    // Guards two steps of the full branch, the device frame under the surface and the camera
    // housing above it. The shape of the shadow does not depend on it: that follows `deviceMode`
    // from the uniform block, so a variant with 0 here can still cast a device body's shadow.
    text += std::string("#define PASS_DEVICE ") + flag(variant.device);
    // With -1 the shader reads `backgroundMode` from the block; any other value becomes a constant
    // that lets the compiler drop the unused cases. A linear gradient gives 1, which is neither
    // above 1.5 nor below 0.5 and so reaches the gradient code. The enum's codes have to keep
    // fitting those two thresholds.
    text += "#define BACKGROUND_MODE " +
            std::to_string(variant.background ? static_cast<int>(*variant.background) : -1) + "\n";
    // Read only by the reduced branches. The full branch calls `withCaption` in any case, and that
    // function leaves the colour alone unless the caption is more than half a pixel wide and high.
    text += std::string("#define PASS_CAPTION ") + flag(variant.caption);
    // The full branch skips work by the signed distance d to the surface's edge, with bounds taken
    // from `edgeCoverage`: coverage is 1 at d = -1, 0.5 at d = 0 and 0 at d = 1. So layers under
    // the recording are needed only for d > -1, and the recording only for d < 1. Widening the
    // soft edge means moving both tests with it, and the area in which the interior region may be
    // used.
    text += fragmentBody;
    return text;
}

} // namespace ostraline
