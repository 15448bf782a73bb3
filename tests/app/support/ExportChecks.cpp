/*
 * Compares an exported movie with its project by picking telling moments, decoding the frames
 * there and counting coloured pixels. The project's zooms and pointer events are in source time,
 * so a check chooses a moment the cuts have left and converts it through the `TimeMap` before
 * asking for a frame of the export. A failed ASSERT ends only the check it stands in, which also
 * keeps later lines from using an absent value or a null image.
 */
#include "app/support/ExportChecks.hpp"

#include "app/support/MovieChecks.hpp"
#include "app/support/ScreenActivity.hpp"

#include <QPointF>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <gtest/gtest.h>

namespace ostraline::test {

namespace {

// A missing frame is recorded as a failure and returned as a null image, so callers must test for
// null before measuring. With `shots` set, movie demo.mp4 and name "zoomed" give demo-zoomed.png;
// the folder has to exist already.
QImage frame(const ExportCheckContext& context, const std::filesystem::path& movie, double seconds,
             const std::string& name) {
    QImage image = frameAt(movie, seconds);
    EXPECT_FALSE(image.isNull()) << "no frame at " << seconds << " s of " << movie;
    if (context.shots && !image.isNull())
        image.save(QString::fromStdString(
            (*context.shots / (context.movie.stem().string() + "-" + name + ".png")).string()));
    return image;
}

// The kept source time nearest to the middle of [from, to] (sampled every 20 ms), if any.
std::optional<double> keptNearMiddle(const TimeMap& map, double from, double to) {
    const double middle = (from + to) / 2;
    // Works outwards from the middle, the earlier side first: for 2 to 3 it tries 2.5, 2.48, 2.52
    // and so on. The 1e-9 keeps rounding from dropping the last step.
    for (double offset = 0; offset <= (to - from) / 2 + 1e-9; offset += 0.02)
        for (double t : {middle - offset, middle + offset})
            if (t >= from && t <= to && !map.isRemoved(t)) return t;
    return std::nullopt;
}

// Zero inside a beat, otherwise the gap to its nearer end: for a beat from 4 to 6, time 3 gives 1
// and 7.5 gives 1.5. Infinite when there are no beats.
double distanceToBeats(const CameraTrack& camera, double t) {
    double nearest = INFINITY;
    for (const ZoomBeat& beat : camera.beats)
        nearest = std::min(nearest, t < beat.start ? beat.start - t : t > beat.end ? t - beat.end : 0.0);
    return nearest;
}

// Pixels white in `shown` and not in `without`: what was drawn over the same picture.
int drawnWhite(const QImage& shown, const QImage& without, QRect region) {
    const PixelTest white = whitish(190);
    int count = 0;
    // Clipped to `shown` only, so `without` must be at least as large; the calls below pass two
    // frames of one movie.
    const QRect area = region.intersected(shown.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (white(shown.pixel(x, y)) && !white(without.pixel(x, y))) ++count;
    return count;
}

std::string lower(std::string text) {
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which
    // bytes of non-ASCII text can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

} // namespace

void checkFormatAndLength(const ExportCheckContext& context, const ExpectedFormat& format) {
    SCOPED_TRACE(context.movie.string());
    const std::optional<MovieFacts> facts = probeMovie(context.movie);
    ASSERT_TRUE(facts) << "ffprobe cannot read the movie";
    EXPECT_EQ(facts->videoCodec, format.videoCodec);
    EXPECT_EQ(facts->width, format.width);
    EXPECT_EQ(facts->height, format.height);
    // Half a frame per second lets 29.97 pass for 30.
    EXPECT_NEAR(facts->frameRate, format.frameRate, 0.5);
    EXPECT_EQ(facts->audioStreams, 1);
    const TimeMap map = context.project.effectiveTrim();
    // Two frames plus 0.05 s: at 30 frames per second the length may be off by about 0.117 s.
    EXPECT_NEAR(facts->duration, map.outputDuration(), 2 / format.frameRate + 0.05)
        << "recorded " << map.sourceDuration() << " s, removed " << map.removedDuration() << " s";
}

// Measures the zoom by area: the share of terminal-coloured pixels in a frame at full zoom must
// clearly exceed the share in a frame far from every beat.
void checkZoomVisible(const ExportCheckContext& context) {
    SCOPED_TRACE(context.movie.string());
    const Project& project = context.project;
    const TimeMap map = project.effectiveTrim();
    // A sorted copy, deepest first, so the first beat with a usable moment is the deepest one
    // left. Beats of equal scale keep their order.
    std::vector<ZoomBeat> beats = project.camera.beats;
    std::stable_sort(beats.begin(), beats.end(),
                     [](const ZoomBeat& a, const ZoomBeat& b) { return a.scale > b.scale; });
    std::optional<double> zoomed;
    for (const ZoomBeat& beat : beats) {
        // Full scale is reached only between the ramps: a beat from 2 to 6 with ramps of 0.5 s is
        // searched from 2.5 to 5.5.
        const double from = beat.start + beat.rampIn;
        const double to = beat.end - beat.rampOut;
        if (beat.scale < 1.2 || to <= from) continue;
        if ((zoomed = keptNearMiddle(map, from, to))) break;
    }
    ASSERT_TRUE(zoomed) << "no zoom of depth 1.2 or more is left after the cuts";

    // Scans the kept times, staying 0.3 s clear of both ends, for the one farthest from any beat;
    // on a tie the earliest stays.
    std::optional<double> far;
    for (double t = 0.3; t < project.source.duration - 0.3; t += 0.05)
        if (!map.isRemoved(t) &&
            (!far || distanceToBeats(project.camera, t) > distanceToBeats(project.camera, *far)))
            far = t;
    ASSERT_TRUE(far && distanceToBeats(project.camera, *far) > 0.3)
        << "no moment of the movie is far from a zoom";

    const PixelTest terminal = near(Terminal::background, 45);
    const QImage in = frame(context, context.movie, map.outputTimeForSource(*zoomed), "zoomed");
    const QImage out = frame(context, context.movie, map.outputTimeForSource(*far), "not-zoomed");
    ASSERT_FALSE(in.isNull() || out.isNull());
    const double shareIn = sharePixels(in, terminal);
    const double shareOut = sharePixels(out, terminal);
    // Guards the ratio below, which a few stray pixels would satisfy if the terminal were absent
    // from this frame.
    EXPECT_GT(shareOut, 0.02) << "the terminal is not in the frame at " << *far << " s";
    // A scale of 1.2 enlarges areas by 1.2 * 1.2 = 1.44, so 1.4 lies just below what the weakest
    // accepted zoom gives while the terminal stays within the frame.
    EXPECT_GT(shareIn, 1.4 * shareOut) << "the terminal fills " << shareIn << " of the frame zoomed at "
                                       << *zoomed << " s and " << shareOut << " of it at " << *far << " s";
}

// Finds the white pixels over the terminal in the export, compares their centre with where the
// pointer should be, then confirms that the recording has no white there. `terminalArea` must not
// be empty, as its size divides below, and it must be in the recording's own pixels.
void checkPointerDrawn(const ExportCheckContext& context, QPoint restedAt, QRect terminalArea) {
    SCOPED_TRACE(context.movie.string());
    // The first move within 2 pixels of the spot on both axes counts as the arrival.
    std::optional<double> rested;
    for (const InputEvent& event : context.telemetry)
        if (event.kind == InputEvent::Kind::move && std::abs(event.location.x - restedAt.x()) <= 2 &&
            std::abs(event.location.y - restedAt.y()) <= 2) {
            rested = event.time;
            break;
        }
    ASSERT_TRUE(rested) << "the telemetry has no move to " << restedAt.x() << ", " << restedAt.y();
    // Late enough for the smoothed pointer to arrive, early enough that it has not faded out.
    const double at = *rested + 0.8;
    const TimeMap map = context.project.effectiveTrim();
    ASSERT_FALSE(map.isRemoved(at)) << "the moment the pointer rests is cut";

    const QImage shown = frame(context, context.movie, map.outputTimeForSource(at), "pointer");
    // The recording is uncut, so it is read at the source time itself, while the export needs the
    // converted time.
    const QImage recorded = frame(context, context.project.source.mediaURL.filePath(), at, "pointer-take");
    ASSERT_FALSE(shown.isNull() || recorded.isNull());
    // Over the terminal, away from where captions go.
    const QRect terminal = boundingBox(shown, near(Terminal::background, 45));
    const QRect above(0, 0, shown.width(), int(shown.height() * 0.6));
    const QRect region = terminal.intersected(above);
    const PixelTest white = whitish(190);
    QPointF sum;
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (white(shown.pixel(x, y))) {
                sum += QPointF(x, y);
                ++count;
            }
    // Besides rejecting noise, this keeps the division by `count` below from dividing by zero.
    ASSERT_GE(count, 15) << "no white pointer over the terminal at " << at << " s";
    // Where the pointer rests, placed in the terminal as the frame shows it (the arrow reaches down
    // and right of its tip; the tilt bends the terminal a little).
    const QPointF share(double(restedAt.x() - terminalArea.x()) / terminalArea.width(),
                        double(restedAt.y() - terminalArea.y()) / terminalArea.height());
    // Carries the resting place over by proportion: x 500 in an area starting at 100 and 800 wide
    // is a share of 0.5, which in a box starting at 200 and 1000 wide gives 700. The x tolerance
    // is then 0.08 * 1000 + 15 = 95 pixels.
    const QPointF expected(terminal.x() + share.x() * terminal.width(),
                           terminal.y() + share.y() * terminal.height());
    const QPointF drawn = sum / count;
    EXPECT_LT(std::abs(drawn.x() - expected.x()), 0.08 * terminal.width() + 15)
        << "the pointer is drawn at x " << drawn.x() << ", where it rests is about " << expected.x();
    EXPECT_LT(std::abs(drawn.y() - expected.y()), 0.08 * terminal.height() + 20)
        << "the pointer is drawn at y " << drawn.y() << ", where it rests is about " << expected.y();
    EXPECT_LE(countPixels(recorded, whitish(190), terminalArea), 3)
        << "the recording itself shows white there";
}

// Checks the cue texts first, then compares a frame within a cue with one in the pause after it,
// so that only white which comes and goes counts as caption.
void checkCaptionsVisible(const ExportCheckContext& context, const std::vector<std::string>& words) {
    SCOPED_TRACE(context.movie.string());
    const Project& project = context.project;
    ASSERT_TRUE(project.captions) << "the project has no captions";
    EXPECT_TRUE(project.captions->isEnabled);
    // The cues are joined with spaces, so an expected phrase may run across two cues. The search
    // is for substrings: a word also matches inside a longer one.
    std::string all;
    for (const CaptionTrack::Cue& cue : project.captions->cues)
        all += lower(cue.text()) + " ";
    for (const std::string& word : words)
        EXPECT_NE(all.find(word), std::string::npos) << "no \"" << word << "\" in: " << all;

    // The last cue followed by a pause that is left in the movie.
    const TimeMap map = project.effectiveTrim();
    // These cues are already in output time, so the moments below go to `frame` without
    // conversion.
    const CaptionTrack shown = map.apply(*project.captions);
    std::optional<std::pair<double, double>> moments;
    // Later matches overwrite earlier ones. A cue from 4.0 to 5.0 with the next at 5.6 gives the
    // moments 4.5 and 5.3. Writing i + 1 < size, not i < size - 1, keeps an empty list from
    // wrapping round.
    for (std::size_t i = 0; i + 1 < shown.cues.size(); ++i) {
        const CaptionTrack::Cue& cue = shown.cues[i];
        const double gap = shown.cues[i + 1].start() - cue.end();
        if (cue.end() - cue.start() >= 0.5 && gap >= 0.3)
            moments = {(cue.start() + cue.end()) / 2, cue.end() + gap / 2};
    }
    ASSERT_TRUE(moments) << "no cue of the movie is followed by a pause";

    const QImage with = frame(context, context.movie, moments->first, "caption");
    const QImage without = frame(context, context.movie, moments->second, "caption-pause");
    ASSERT_FALSE(with.isNull() || without.isNull());
    const int h = with.height();
    QRect band(0, int(h * 0.6), with.width(), h - int(h * 0.6));
    if (project.captions->style.position == CaptionStyle::Position::top)
        band = QRect(0, 0, with.width(), int(h * 0.4));
    if (project.captions->style.position == CaptionStyle::Position::center)
        band = QRect(0, int(h * 0.3), with.width(), int(h * 0.4));
    // Text strokes at the caption's size: a few hundred pixels on a 720-line frame.
    const int expected = int(150.0 * with.width() * h / (1280.0 * 720.0));
    EXPECT_GE(drawnWhite(with, without, band), expected)
        << "no caption text in the frame at " << moments->first << " s (output time)";
    // The same comparison the other way round: white present in both frames cancels out, and at
    // most a third of the expected count may be new in the pause.
    EXPECT_LE(drawnWhite(without, with, band), expected / 3)
        << "something white is drawn in the pause at " << moments->second << " s";
}

} // namespace ostraline::test
