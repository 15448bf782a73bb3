#pragma once
// Looking at finished movies from outside the engine: what ffprobe says of them, and frames decoded
// by the ffmpeg tool, measured by the colours of their pixels.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace ostraline::test {

struct MovieFacts {
    std::string videoCodec; // ffprobe's codec name: "h264", "hevc", "prores"
    int width = 0;
    int height = 0;
    double frameRate = 0;
    double duration = 0; // of the container, in seconds
    int audioStreams = 0;
};

// ffprobe's facts of the movie; none when it cannot be read or has no video stream.
std::optional<MovieFacts> probeMovie(const std::filesystem::path& movie);

// The frame shown at `seconds`, decoded exactly there; a null image when it cannot be.
QImage frameAt(const std::filesystem::path& movie, double seconds);

using PixelTest = std::function<bool(QRgb)>;

// Whether a pixel is within `tolerance` of `colour` in each channel.
PixelTest near(QColor colour, int tolerance = 40);
// Whether every channel is at least `level`.
PixelTest whitish(int level = 200);

// How many pixels of `region` (the whole image when empty) pass the test.
int countPixels(const QImage& image, const PixelTest& test, QRect region = {});
// Their share of the region's pixels.
double sharePixels(const QImage& image, const PixelTest& test, QRect region = {});
// The smallest rectangle holding every pixel that passes; empty when none does.
QRect boundingBox(const QImage& image, const PixelTest& test);
// The pixels where two images of one size differ by more than `tolerance` in some channel: how
// many, inside `region` (everything when empty).
int countDiffering(const QImage& a, const QImage& b, int tolerance = 48, QRect region = {});

} // namespace ostraline::test
