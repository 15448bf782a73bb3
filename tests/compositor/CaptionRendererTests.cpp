/*
 * Checks captions at three levels, each built on the one before. CaptionTypesetter turns a cue,
 * the index of its active word and a style into a BGRA picture; CaptionRenderer finds the cue for
 * a time, places its picture on the canvas and keeps it as a cached texture; the last test renders
 * whole frames with and without a caption. The style used throughout has white text and a red
 * highlight on a black pill, so counting red and white pixels tells which word is lit.
 */
#include "RenderSupport.hpp"
#include "compositor/CaptionRenderer.hpp"
#include "compositor/CaptionTypesetter.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace ostraline {
namespace {

using testing::Frame;
using testing::makeProject;
using testing::plainCanvas;
using testing::RenderTest;
using testing::Rgba;

// Tests pin a face that every machine here has, so text metrics are stable.
CaptionStyle pinnedStyle(double backgroundOpacity = 0.8) {
    // The font size is 0.1 of the canvas height, 36 pixels on 360 lines, and the margin is 0.45 of
    // that. The sizes expected below follow from these two factors.
    return CaptionStyle("DejaVu Sans", 0.1, true, CaptionStyle::Position::bottom, "#FFFFFF", "#FF0000",
                        backgroundOpacity);
}

// Words start one second apart and last 0.8 s, so two of them make a cue from 0 to 1.8 s with a
// gap between 0.8 and 1. The id can be passed in to give two different cues the same one.
CaptionTrack::Cue cueOf(std::vector<std::string> texts, double start = 0, Uuid id = Uuid()) {
    std::vector<CaptionTrack::Word> words;
    double t = start;
    for (auto& text : texts) {
        words.emplace_back(std::move(text), t, t + 0.8, 0.9);
        t += 1.0; // a gap of 0.2 s between words
    }
    return CaptionTrack::Cue(id, std::move(words));
}

std::vector<std::string> manyWords(int count) {
    std::vector<std::string> words;
    for (int i = 0; i < count; ++i)
        words.push_back("word" + std::to_string(i));
    return words;
}

// Straight colour of a premultiplied BGRA picture.
Rgba pixelOf(const CaptionPicture& picture, int x, int y) {
    // Rows are bytesPerRow apart and pixels four bytes. The stored order is blue, green, red,
    // alpha, so the first and third bytes change places.
    const std::uint8_t* p = &picture.bytes[static_cast<std::size_t>(y) * picture.bytesPerRow + 4u * x];
    return {p[2], p[1], p[0], p[3]};
}

int countPixels(const CaptionPicture& picture, const std::function<bool(const Rgba&)>& test) {
    int n = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            n += test(pixelOf(picture, x, y)) ? 1 : 0;
    return n;
}

// The limits pass only the solid inside of the letters. Their smoothed edges blend with the black
// pill and count neither as red nor as white.
bool isRed(const Rgba& c) {
    return c.a > 200 && c.r > 180 && c.g < 60 && c.b < 60;
}
bool isWhite(const Rgba& c) {
    return c.a > 200 && c.r > 200 && c.g > 200 && c.b > 200;
}

TEST(CaptionTypesetter, PictureIsTheSetTextInsetByItsMargin) {
    CaptionTypesetter typesetter;
    // An opacity of 0.55 becomes an alpha of 140, from 0.55 × 255 = 140.25.
    CaptionStyle style = pinnedStyle(0.55);
    style.fontScale = 0.05; // 54 pixels on 1080 lines, margin 24.3
    const auto picture = typesetter.typeset(cueOf({"Hello", "world"}), -1, style, Size{1920, 1080});
    ASSERT_TRUE(picture);
    // One line of DejaVu Sans at 54 pixels is about 63 pixels tall: 2 × 24.3 + 63 + 2 = 113.6.
    EXPECT_NEAR(picture->height, 113, 2);
    // Only a rough range, since the width depends on the face's letter widths; the margins account
    // for 48.6 pixels of it.
    EXPECT_GT(picture->width, 2 * 24.3 + 250);
    EXPECT_LT(picture->width, 2 * 24.3 + 400);
    EXPECT_EQ(picture->bytesPerRow, 4u * static_cast<std::size_t>(picture->width));
    // The pill covers the margin at the opacity of the style, in black.
    EXPECT_EQ(pixelOf(*picture, 6, picture->height / 2), (Rgba{0, 0, 0, 140}));
    EXPECT_EQ(pixelOf(*picture, 0, 0).a, 0); // the rounded corner is clear
    // The index -1 passed above means that no word is active, so nothing may take the highlight
    // colour.
    EXPECT_EQ(countPixels(*picture, isRed), 0);
    EXPECT_GT(countPixels(*picture, isWhite), 100);
}

TEST(CaptionTypesetter, NoPillAtOrBelowAThousandth) {
    CaptionTypesetter typesetter;
    // Exactly at the limit, which still counts as no pill.
    const auto clear = typesetter.typeset(cueOf({"Hello"}), -1, pinnedStyle(0.001), Size{320, 180});
    ASSERT_TRUE(clear);
    // The margin is 180 × 0.1 × 0.45 = 8.1 pixels wide, so column 3 holds only the pill and never
    // a letter.
    EXPECT_EQ(pixelOf(*clear, 3, clear->height / 2).a, 0);
    const auto pill = typesetter.typeset(cueOf({"Hello"}), -1, pinnedStyle(0.5), Size{320, 180});
    ASSERT_TRUE(pill);
    EXPECT_EQ(pixelOf(*pill, 3, pill->height / 2).a, 128);
}

TEST(CaptionTypesetter, ActiveWordTakesTheHighlightColour) {
    CaptionTypesetter typesetter;
    const auto picture = typesetter.typeset(cueOf({"Hello", "world"}), 1, pinnedStyle(), Size{640, 360});
    ASSERT_TRUE(picture);
    // Splits the red pixels at the picture's middle. The two words are about equally long, so the
    // gap between them lies close to it.
    int redLeft = 0, redRight = 0;
    for (int y = 0; y < picture->height; ++y)
        for (int x = 0; x < picture->width; ++x)
            if (isRed(pixelOf(*picture, x, y))) (x < picture->width / 2 ? redLeft : redRight)++;
    EXPECT_GT(redRight, 50); // "world" is the second half of the line
    EXPECT_EQ(redLeft, 0);
}

TEST(CaptionTypesetter, LongTextWrapsWithinTheMaximumWidth) {
    CaptionTypesetter typesetter;
    const Size canvas{640, 360};
    const double pad = 360 * 0.1 * 0.45;
    const auto oneLine = typesetter.typeset(cueOf({"Short"}), -1, pinnedStyle(), canvas);
    const auto wrapped = typesetter.typeset(cueOf(manyWords(40)), -1, pinnedStyle(), canvas);
    ASSERT_TRUE(oneLine && wrapped);
    // Text may take 0.82 of the canvas width: 524.8, rounded up to 525, plus margins of 2 × 16.2
    // and 2 more pixels makes 559.
    EXPECT_LE(wrapped->width, static_cast<int>(2 * pad + std::ceil(640 * 0.82) + 2));
    EXPECT_GT(wrapped->width, 640 * 0.6);
    // Taking the margins off the single-line picture leaves the height of one line, so the long
    // text must fill more than four.
    EXPECT_GT(wrapped->height, 4 * (oneLine->height - 2 * pad));
}

TEST(CaptionTypesetter, EmptyCueIsABarePillAndUnsettableSizesGiveNone) {
    CaptionTypesetter typesetter;
    const auto empty = typesetter.typeset(CaptionTrack::Cue(Uuid(), {}), -1, pinnedStyle(), Size{640, 360});
    ASSERT_TRUE(empty);
    // Without text only the margins and the 2 extra pixels remain: 32.4 + 2 = 34.4, cut to 34.
    const int side = static_cast<int>(2 * 36 * 0.45 + 2); // 2 × pad + 0 + 2
    EXPECT_EQ(empty->width, side);
    EXPECT_EQ(empty->height, side);

    CaptionStyle zero = pinnedStyle();
    // A scale of 0 and a canvas of height 0 both lead to a font size of 0, for which there is no
    // picture.
    zero.fontScale = 0;
    EXPECT_FALSE(typesetter.typeset(cueOf({"Hi"}), -1, zero, Size{640, 360}));
    EXPECT_FALSE(typesetter.typeset(cueOf({"Hi"}), -1, pinnedStyle(), Size{0, 0}));
}

// The standard caption face is not on Linux: the application's alias sets it in the open rounded face.
TEST(CaptionTypesetter, StandardFaceFallsBackToTheRoundedFace) {
    CaptionTypesetter typesetter;
    // Sets the same words in the same style and changes only the face, so any difference in the
    // bytes comes from the font.
    auto pictureIn = [&](const char* font) {
        CaptionStyle style = pinnedStyle();
        style.fontName = font;
        return typesetter.typeset(cueOf({"Rounded", "captions"}), -1, style, Size{640, 360});
    };
    const auto standard = pictureIn("SF Pro Rounded");
    const auto rounded = pictureIn("Quicksand");
    const auto dejaVu = pictureIn("DejaVu Sans");
    ASSERT_TRUE(standard && rounded && dejaVu);
    EXPECT_EQ(standard->width, rounded->width);
    EXPECT_EQ(standard->bytes, rounded->bytes);
    // Without this the test would also pass if every name ended up in one and the same face.
    EXPECT_NE(standard->bytes, dejaVu->bytes);
}

// Adds a caption renderer to the rendering fixture. The framework builds a new fixture for each
// test, so every test starts with an empty cache and its counts are exact.
class CaptionRendererTest : public RenderTest {
protected:
    CaptionTrack trackOf(std::vector<CaptionTrack::Cue> cues, CaptionStyle style = pinnedStyle(),
                         bool enabled = true) {
        return CaptionTrack(std::move(cues), std::move(style), enabled);
    }
    CaptionRenderer renderer_;
};

TEST_F(CaptionRendererTest, NoCaptionWhenDisabledOrBetweenCues) {
    const auto cue = cueOf({"Hello", "world"}); // 0 to 1.8 s
    EXPECT_FALSE(renderer_.layout(trackOf({cue}, pinnedStyle(), false), 0.5, Size{320, 180}));
    // Time 3 lies between the end of the first cue at 1.8 s and the start of the second at 5 s.
    EXPECT_FALSE(renderer_.layout(trackOf({cue, cueOf({"Again"}, 5)}), 3, Size{320, 180}));
    EXPECT_TRUE(renderer_.layout(trackOf({cue}), 0.5, Size{320, 180}));
}

TEST_F(CaptionRendererTest, PlacementByPosition) {
    const Size canvas{640, 360};
    for (auto position :
         {CaptionStyle::Position::top, CaptionStyle::Position::center, CaptionStyle::Position::bottom}) {
        CaptionStyle style = pinnedStyle();
        style.position = position;
        const auto layout = renderer_.layout(trackOf({cueOf({"Hello"})}, style), 0.2, canvas);
        ASSERT_TRUE(layout);
        const double w = layout->size.width, h = layout->size.height;
        // The layout has the texture's own size, so a caption is drawn pixel for pixel without
        // scaling.
        EXPECT_EQ(w, layout->texture->width());
        EXPECT_EQ(h, layout->texture->height());
        EXPECT_DOUBLE_EQ(layout->origin.x, (640 - w) / 2);
        // At the top and bottom the caption keeps 0.06 of the canvas height from the edge, 21.6
        // pixels here. y grows downwards.
        const double y = position == CaptionStyle::Position::top      ? 360 * 0.06
                         : position == CaptionStyle::Position::center ? (360 - h) / 2
                                                                      : 360 - h - 360 * 0.06;
        EXPECT_DOUBLE_EQ(layout->origin.y, y);
    }
}

TEST_F(CaptionRendererTest, CacheHitsForAnUnchangedCueAndMissesForAChangedStyle) {
    const auto cue = cueOf({"Hello", "world"});
    const Size canvas{320, 180};
    const auto first = renderer_.layout(trackOf({cue}), 0.5, canvas);
    // Both times fall into "Hello", so the active word is the same. The track is built anew for
    // each call, so the cache has to compare contents and not objects.
    const auto again = renderer_.layout(trackOf({cue}), 0.6, canvas);
    ASSERT_TRUE(first && again);
    EXPECT_EQ(first->texture, again->texture);
    EXPECT_EQ(renderer_.cacheCount(), 1u);

    CaptionStyle changed = pinnedStyle();
    changed.textColor = "#FFFF00";
    const auto restyled = renderer_.layout(trackOf({cue}, changed), 0.5, canvas);
    ASSERT_TRUE(restyled);
    EXPECT_NE(restyled->texture, first->texture);
    // The picture in the old style stays cached beside the new one; a changed style does not empty
    // the cache.
    EXPECT_EQ(renderer_.cacheCount(), 2u);

    renderer_.invalidate();
    EXPECT_EQ(renderer_.cacheCount(), 0u);
}

TEST_F(CaptionRendererTest, OnePicturePerActiveWordOnlyWhenHighlighting) {
    const auto cue = cueOf({"Hello", "world"}); // words at 0–0.8 and 1–1.8
    const Size canvas{320, 180};
    const auto hello = renderer_.layout(trackOf({cue}), 0.4, canvas);
    const auto world = renderer_.layout(trackOf({cue}), 1.4, canvas);
    // 0.9 s falls into the gap between the words. No word is active then, which is a third state
    // with a picture of its own.
    const auto between = renderer_.layout(trackOf({cue}), 0.9, canvas);
    ASSERT_TRUE(hello && world && between);
    EXPECT_NE(hello->texture, world->texture);
    EXPECT_NE(between->texture, hello->texture);
    EXPECT_EQ(renderer_.cacheCount(), 3u);

    renderer_.invalidate();
    CaptionStyle plain = pinnedStyle();
    // With highlighting off the active word must drop out of the comparison, or the same picture
    // would be set and stored again for each word.
    plain.highlightPerWord = false;
    const auto a = renderer_.layout(trackOf({cue}, plain), 0.4, canvas);
    const auto b = renderer_.layout(trackOf({cue}, plain), 1.4, canvas);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->texture, b->texture);
    EXPECT_EQ(renderer_.cacheCount(), 1u);
}

// A cut keeps a cue's id with other words, and the height sets the font size: neither may serve a
// stale picture.
TEST_F(CaptionRendererTest, NewWordsOrANewHeightAreANewPicture) {
    const Uuid id;
    const auto before =
        renderer_.layout(trackOf({cueOf({"Hello", "there", "world"}, 0, id)}), 0.4, Size{640, 360});
    const auto after = renderer_.layout(trackOf({cueOf({"Hello", "world"}, 0, id)}), 0.4, Size{640, 360});
    ASSERT_TRUE(before && after);
    EXPECT_NE(before->texture, after->texture);
    EXPECT_LT(after->size.width, before->size.width);

    // Doubling the height doubles the font size from 36 to 72 pixels, while the width, the cue and
    // the time stay as they were.
    const auto taller = renderer_.layout(trackOf({cueOf({"Hello", "world"}, 0, id)}), 0.4, Size{640, 720});
    ASSERT_TRUE(taller);
    EXPECT_NE(taller->texture, after->texture);
    EXPECT_GT(taller->size.height, after->size.height * 1.5);
}

TEST_F(CaptionRendererTest, CacheEmptiesItselfBeyondItsLimit) {
    const auto track = trackOf({cueOf({"Hi"})});
    // The canvas widths 200 to 320 give 121 different entries, although the text looks the same in
    // each.
    for (int i = 0; i < 121; ++i)
        ASSERT_TRUE(renderer_.layout(track, 0.2, Size{200.0 + i, 100}));
    EXPECT_EQ(renderer_.cacheCount(), 121u);
    ASSERT_TRUE(renderer_.layout(track, 0.2, Size{200, 100})); // cached: no growth, no emptying
    EXPECT_EQ(renderer_.cacheCount(), 121u);
    // A new width arriving when 121 pictures are held empties the cache first, and then its own
    // picture is stored; hence the count of 1.
    ASSERT_TRUE(renderer_.layout(track, 0.2, Size{400, 100}));
    EXPECT_EQ(renderer_.cacheCount(), 1u);
}

TEST_F(CaptionRendererTest, EmptyAndVeryLongCues) {
    // A cue without words is on screen only at time 0: a bare pill.
    const auto empty = renderer_.layout(trackOf({CaptionTrack::Cue(Uuid(), {})}), 0, Size{320, 180});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size.width, empty->size.height);

    // A long cue wraps into a picture taller than the canvas and is still drawn.
    const auto longCue = renderer_.layout(trackOf({cueOf(manyWords(600))}), 1, Size{320, 180});
    ASSERT_TRUE(longCue);
    EXPECT_GT(longCue->size.height, 180);
    // On 180 lines the font is 18 pixels, so the limit is 16.2 for the margins, 263 for the text
    // and 2 more: 281.2.
    EXPECT_LE(longCue->size.width, 2 * 18 * 0.45 + std::ceil(320 * 0.82) + 2);

    // One too tall for any texture is no caption, and nothing is cached for it.
    const std::size_t cached = renderer_.cacheCount();
    CaptionStyle huge = pinnedStyle();
    // Makes the font 360 pixels high, twice the canvas, so that 3000 words wrap into an enormous
    // picture.
    huge.fontScale = 2;
    EXPECT_FALSE(renderer_.layout(trackOf({cueOf(manyWords(3000))}, huge), 1, Size{320, 180}));
    EXPECT_EQ(renderer_.cacheCount(), cached);
}

TEST_F(RenderTest, CaptionBoxAndHighlightedWordAreDrawnOverTheFrame) {
    const Size canvas{320, 180};
    const auto cue = cueOf({"Hello", "world"});
    const CaptionTrack track(std::vector<CaptionTrack::Cue>{cue}, pinnedStyle(0.8), true);
    // The track goes into the project that is rendered and also into the reference layout below,
    // which tells where in the frame the caption must be.
    const Project project = makeProject(Size{1600, 900}, plainCanvas(0.1), {}, track);

    CaptionRenderer reference; // the same key gives the same placement
    const auto layout = reference.layout(track, 1.4, canvas);
    ASSERT_TRUE(layout);
    const int x0 = static_cast<int>(layout->origin.x), y0 = static_cast<int>(layout->origin.y);
    const int w = static_cast<int>(layout->size.width), h = static_cast<int>(layout->size.height);

    const Frame spoken = render(project, 320, 180, 1.4);  // "world" is spoken
    const Frame between = render(project, 320, 180, 0.9); // no word is spoken
    // The same picture without captions, at the same time as the spoken one, so that a difference
    // between the two can only come from the caption.
    const Frame plain = render(makeProject(Size{1600, 900}, plainCanvas(0.1)), 320, 180, 1.4);

    // The pill darkens what lies under it (0.8 black over the recording's green); outside it nothing changes.
    EXPECT_RGBA_NEAR(spoken.at(x0 + 4, y0 + h / 2), (Rgba{0, 40, 0, 255}), 2);
    // Two pixels to the left of the box, and on the next line two above it, the frame must equal
    // the one without a caption.
    EXPECT_EQ(spoken.at(x0 - 2, y0 + h / 2), plain.at(x0 - 2, y0 + h / 2));
    EXPECT_EQ(spoken.at(x0 + w / 2, y0 - 2), plain.at(x0 + w / 2, y0 - 2));

    // Counts over the full height of the caption box but only between two columns, so each word's
    // half can be looked at alone.
    auto countIn = [&](const Frame& frame, int from, int to, auto test) {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = from; x < to; ++x)
                n += test(frame.at(x, y)) ? 1 : 0;
        return n;
    };
    auto red = [](const Rgba& c) { return c.r > 180 && c.g < 60 && c.b < 60; };
    auto white = [](const Rgba& c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    EXPECT_GT(countIn(spoken, x0 + w / 2, x0 + w, red), 30);
    EXPECT_EQ(countIn(spoken, x0, x0 + w / 2, red), 0);
    EXPECT_GT(countIn(spoken, x0, x0 + w / 2, white), 30);
    // At 0.9 s the second word must be there in white, so the highlight changes its colour only
    // while it is spoken.
    EXPECT_EQ(countIn(between, x0, x0 + w, red), 0);
    EXPECT_GT(countIn(between, x0 + w / 2, x0 + w, white), 30);
}

} // namespace
} // namespace ostraline
