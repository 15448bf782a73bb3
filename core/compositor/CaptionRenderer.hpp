#pragma once
// Turns a project's caption track into the picture of the caption on screen at one instant and says
// where on the canvas it goes. Pictures are set on the processor (`CaptionTypesetter`), uploaded as
// textures and cached, so a caption that stays on screen costs one lookup per frame.
//
// Owned by one compositor and used only on its thread, in the GL context current there (textures are
// made and released in it). Not copyable.

#include "compositor/CaptionTypesetter.hpp"
#include "gpu/GpuTexture.hpp"
#include "model/CaptionTrack.hpp"
#include "model/Geometry.hpp"
#include "model/Uuid.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostraline {

class CaptionRenderer {
public:
    // Where one caption goes in one frame: its picture (premultiplied, first row the top), the top-left
    // corner on the canvas and the picture's size, in pixels.
    struct Layout {
        std::shared_ptr<const GpuTexture> texture;
        Point origin;
        Size size;
    };

    // The cache never holds more pictures than this; a new one beyond it empties the cache first.
    static constexpr std::size_t cacheLimit = 121;

    CaptionRenderer() = default;
    CaptionRenderer(const CaptionRenderer&) = delete;
    CaptionRenderer& operator=(const CaptionRenderer&) = delete;

    // The caption to draw at `at` seconds on the track's time line on a canvas of the given size; none
    // when captions are off, no cue holds the time, or its picture cannot be made (then nothing is
    // cached and the next frame tries again). Needs a current GL context on a cache miss.
    std::optional<Layout> layout(const CaptionTrack& track, double at, Size canvas);

    // Empties the cache.
    void invalidate() { cache_.clear(); }

    // How many pictures the cache holds.
    std::size_t cacheCount() const { return cache_.size(); }

private:
    // The identity of one caption picture. A cut keeps a cue's id with other words, and the canvas
    // height sets the font size, so both are part of it.
    struct Key {
        Uuid cueID;
        int activeWord;
        int canvasWidth;
        int canvasHeight;
        CaptionStyle style;
        std::vector<std::string> words;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };

    std::shared_ptr<const GpuTexture> rasterise(const CaptionTrack::Cue& cue, int activeWord,
                                                const CaptionStyle& style, Size canvas);

    CaptionTypesetter typesetter_;
    std::unordered_map<Key, std::shared_ptr<const GpuTexture>, KeyHash> cache_;
};

} // namespace ostraline
