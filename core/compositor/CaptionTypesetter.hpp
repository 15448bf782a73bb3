#pragma once
// Sets the words of one caption cue into a picture on the processor (Pango over Cairo): the style's
// font by name at a size that follows the canvas height, each word in its colour, wrapped to 82 % of
// the canvas width, inset by a margin on an optional dark rounded pill.
//
// Fonts come through fontconfig with the application's own aliases: a face the system lacks (such as
// the standard caption font "SF Pro Rounded") falls back to an open rounded face, then DejaVu Sans.
//
// Not thread-safe: each caption renderer owns one typesetter, used on its compositor's thread.

#include "model/CaptionTrack.hpp"
#include "model/Geometry.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ostraline {

// A caption picture: premultiplied BGRA bytes (Cairo's ARGB32 on a little-endian machine), top row
// first, `bytesPerRow` bytes per row.
struct CaptionPicture {
    int width = 0;
    int height = 0;
    std::size_t bytesPerRow = 0;
    std::vector<std::uint8_t> bytes;
};

class CaptionTypesetter {
public:
    CaptionTypesetter();
    ~CaptionTypesetter();
    CaptionTypesetter(const CaptionTypesetter&) = delete;
    CaptionTypesetter& operator=(const CaptionTypesetter&) = delete;

    // The picture of the cue with the word at `activeWord` in the highlight colour (-1: none) on a
    // canvas of the given size; none when nothing can be drawn (an empty or oversized picture, a
    // font size that is not positive).
    std::optional<CaptionPicture> typeset(const CaptionTrack::Cue& cue, int activeWord,
                                          const CaptionStyle& style, Size canvas) const;

private:
    struct Fonts;
    std::unique_ptr<Fonts> fonts_;
};

} // namespace ostraline
