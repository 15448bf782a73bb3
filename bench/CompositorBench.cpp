// The compositor's frame time at 1920 x 1080 and 3840 x 2160 beside a plain textured blit with
// readback in the same context: the frame of a typical project (gradient background, shadow, rounded
// corners, a laptop frame, a zoomed camera, the pointer with a ripple and a caption) against one
// texture sample per pixel. Both include the readback that an export pays. The ratio (compositor /
// blit) holds across machines; the goal is 1.5 or less.
//
// Usage: CompositorBench [--frames N]

#include "BenchSupport.hpp"
#include "compositor/FrameCompositor.hpp"
#include "gpu/FullScreenTriangle.hpp"
#include "gpu/GpuContext.hpp"
#include "gpu/GpuTexture.hpp"
#include "gpu/RenderTarget.hpp"
#include "gpu/ShaderProgram.hpp"
#include "model/Project.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

using namespace ostraline;
using Clock = std::chrono::steady_clock;

namespace {

Project typicalProject(Size recording) {
    Canvas canvas = Project::standardCanvas();
    canvas.background = Background::linearGradient("#1E2A78", "#E0457B", 35);
    canvas.deviceFrame = DeviceFrame::macBookPro();
    canvas.contentMode = ContentMode::fit;
    const CaptionStyle style("SF Pro Rounded", 0.055, true, CaptionStyle::Position::bottom, "#FFFFFF",
                             "#FFD24A", 0.55);
    std::vector<CaptionTrack::Word> words{
        {"Click", 0, 0.5, 1}, {"the", 0.5, 0.7, 1}, {"export", 0.7, 1.2, 1}, {"button", 1.2, 5, 1}};
    CaptionTrack captions({CaptionTrack::Cue(Uuid(), words)}, style, true);
    std::vector<ZoomBeat> beats{ZoomBeat(Uuid(), 0, 10, Point{0.6, 0.4}, 1.8, 0, 0, Easing::easeInOut, true)};
    Recording source(Url::fromFilePath("/tmp/take.mov"), recording, 60, 10, {});
    return Project(Uuid(), "Bench", std::move(source), std::move(canvas),
                   CameraTrack(std::move(beats), CameraTrack::Style::dynamic), Project::standardCursor(),
                   std::move(captions), Project::standardAudio(), std::nullopt, {});
}

std::vector<std::uint8_t> pattern(int width, int height) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 7);
            p[1] = static_cast<std::uint8_t>(y * 3);
            p[2] = static_cast<std::uint8_t>((x + y) * 5);
            p[3] = 255;
        }
    return bytes;
}

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Wall and processor seconds per frame. The renderer's threads count in the processor time, which
// stays meaningful on a machine busy with other work.
struct Timing {
    double wall;
    double cpu;
};

template <typename F> Timing timePerFrame(int frames, F&& frame) {
    frame(0); // warm-up: compiles, first caption, first readback
    const auto start = Clock::now();
    const double cpuStart = processSeconds();
    for (int i = 1; i <= frames; ++i)
        frame(i);
    return {std::chrono::duration<double>(Clock::now() - start).count() / frames,
            (processSeconds() - cpuStart) / frames};
}

} // namespace

int main(int argc, char** argv) {
    int frames = 30;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frames = std::max(1, std::atoi(argv[++i]));

    GpuContext context;
    GpuContext::CurrentScope current(context);
    std::printf("GL renderer: %s\n", context.renderer().c_str());

    FrameCompositor compositor;
    ShaderProgram blit(bench::blitVertexSource, bench::blitFragmentSource);
    blit.use();
    blit.setSampler("source", 0);
    FullScreenTriangle triangle;

    struct Resolution {
        int width, height;
    } resolutions[] = {{1920, 1080}, {3840, 2160}};
    std::printf("%-11s %10s %10s %7s   %10s %10s %7s\n", "size", "blit ms", "frame ms", "ratio", "blit cpu",
                "frame cpu", "ratio");
    for (const auto [width, height] : resolutions) {
        const auto bytes = pattern(width, height);
        const GpuTexture source = GpuTexture::fromBgra(bytes, width, height, 4u * width);
        RenderTarget target(width, height);
        std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
        const Project project = typicalProject(Size{static_cast<double>(width), static_cast<double>(height)});
        const int count = width > 2000 ? std::max(1, frames / 3) : frames;

        const Timing blitTime = timePerFrame(count, [&](int) {
            target.bind();
            blit.use();
            source.bind(0);
            triangle.draw();
            target.readBgra(out, 4u * width);
        });
        const Timing frameTime = timePerFrame(count, [&](int i) {
            const CursorFrame cursor{{0.55 + 0.001 * i, 0.45}, 1, 1, 0.3, {0.55, 0.45}};
            compositor.render(source, target, project, 1.0 + i / 60.0, cursor);
            target.readBgra(out, 4u * width);
        });
        char size[32];
        std::snprintf(size, sizeof size, "%dx%d", width, height);
        std::printf("%-11s %10.2f %10.2f %6.2fx   %10.2f %10.2f %6.2fx\n", size, blitTime.wall * 1e3,
                    frameTime.wall * 1e3, frameTime.wall / blitTime.wall, blitTime.cpu * 1e3,
                    frameTime.cpu * 1e3, frameTime.cpu / blitTime.cpu);
    }
    return 0;
}
