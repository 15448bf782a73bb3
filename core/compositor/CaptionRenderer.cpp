/*
 * Looks up the cue showing at a given time, gets its texture from the cache or by typesetting and
 * uploading it, then places it on the canvas. The cache key is built before the lookup from the
 * cue, active word, canvas size and style, so a change in one of them leads to a new picture
 * instead of a stale one. The position is not cached: it is worked out on every call from the
 * texture's size and the untruncated canvas.
 */
#include "compositor/CaptionRenderer.hpp"

#include "gpu/GpuError.hpp"
#include "model/Hashing.hpp"

#include <cmath>
#include <limits>

namespace ostraline {
namespace {

// Canvas pixels as a whole number, truncated toward zero (and kept in range).
int wholePixels(double value) {
    // The negated comparisons also catch NaN, which fails both tests; casting NaN or an
    // out-of-range double to int would be undefined.
    if (!(value > std::numeric_limits<int>::min()) || !(value < std::numeric_limits<int>::max())) return 0;
    return static_cast<int>(std::trunc(value));
}

} // namespace

std::size_t CaptionRenderer::KeyHash::operator()(const Key& key) const noexcept {
    std::size_t seed = hashValues(key.cueID, key.activeWord, key.canvasWidth, key.canvasHeight, key.style);
    for (const auto& word : key.words)
        hashCombine(seed, std::hash<std::string>{}(word));
    return seed;
}

std::optional<CaptionRenderer::Layout> CaptionRenderer::layout(const CaptionTrack& track, double at,
                                                               Size canvas) {
    if (!track.isEnabled) return std::nullopt;
    const auto cue = track.cue(at);
    if (!cue) return std::nullopt;

    // Stays -1 when highlighting is off or no word is active, so a single picture then serves the
    // cue; otherwise each active word needs its own.
    int activeWord = -1;
    if (track.style.highlightPerWord)
        if (const auto index = cue->activeWord(at)) activeWord = static_cast<int>(*index);

    Key key{cue->id, activeWord, wholePixels(canvas.width), wholePixels(canvas.height), track.style, {}};
    key.words.reserve(cue->words.size());
    for (const auto& word : cue->words)
        key.words.push_back(word.text);

    std::shared_ptr<const GpuTexture> texture;
    if (const auto found = cache_.find(key); found != cache_.end()) {
        texture = found->second;
    } else {
        texture = rasterise(*cue, activeWord, track.style, canvas);
        if (!texture) return std::nullopt;
        // Clearing comes before the insertion so the new picture survives it. Layouts already
        // handed out keep their textures through shared ownership.
        if (cache_.size() >= cacheLimit) cache_.clear();
        cache_.emplace(std::move(key), texture);
    }

    const double w = texture->width();
    const double h = texture->height();
    const double x = (canvas.width - w) / 2;
    double y = 0;
    // For a picture 100 pixels high on a 1080 canvas, y is 64.8 at the top, 490 in the center and
    // 915.2 at the bottom.
    switch (track.style.position) {
    case CaptionStyle::Position::top:
        y = canvas.height * 0.06;
        break;
    case CaptionStyle::Position::center:
        y = (canvas.height - h) / 2;
        break;
    case CaptionStyle::Position::bottom:
        y = canvas.height - h - canvas.height * 0.06;
        break;
    }
    return Layout{texture, Point{x, y}, Size{w, h}};
}

std::shared_ptr<const GpuTexture> CaptionRenderer::rasterise(const CaptionTrack::Cue& cue, int activeWord,
                                                             const CaptionStyle& style, Size canvas) {
    const auto picture = typesetter_.typeset(cue, activeWord, style, canvas);
    if (!picture) return nullptr;
    // Only GpuError becomes a null result; other exceptions pass through layout() before the cache
    // is changed.
    try {
        return std::make_shared<const GpuTexture>(
            GpuTexture::fromBgra(picture->bytes, picture->width, picture->height, picture->bytesPerRow));
    } catch (const GpuError&) {
        // A picture the GPU cannot hold (larger than its largest texture) is no caption this frame.
        return nullptr;
    }
}

} // namespace ostraline
