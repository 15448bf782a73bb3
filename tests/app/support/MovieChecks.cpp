/*
 * Runs ffprobe and ffmpeg as separate programs and turns their output into plain facts and images,
 * which the pixel functions then measure. Failures come back as values (no facts, a null image,
 * -1) and never as test failures, so the caller has to check them. `near` and `whitish` build the
 * tests that the counting functions apply to each pixel of a region.
 */
#include "app/support/MovieChecks.hpp"

#include "app/support/ScreenActivity.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <cstdlib>

namespace ostraline::test {

namespace {

QString text(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// ffprobe gives rates as fractions: "30000/1001" becomes about 29.97. A plain number is read as it
// is, and "0/0", which is no number either, ends up as 0.
double rate(const QString& fraction) {
    const QStringList parts = fraction.split(QLatin1Char('/'));
    if (parts.size() != 2 || parts[1].toDouble() == 0) return fraction.toDouble();
    return parts[0].toDouble() / parts[1].toDouble();
}

// An empty region means the whole image, but one lying wholly outside the image gives an empty
// result, over which the pixel loops do not run.
QRect within(const QImage& image, QRect region) {
    return region.isEmpty() ? image.rect() : region.intersected(image.rect());
}

} // namespace

std::optional<MovieFacts> probeMovie(const std::filesystem::path& movie) {
    const QString json =
        outputOf(QStringLiteral("ffprobe"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"),
                  QStringLiteral("json"), QStringLiteral("-show_format"), QStringLiteral("-show_streams"),
                  text(movie)});
    // Output that is not JSON becomes an empty object here, so it has no streams and ends as "no
    // video" below.
    const QJsonObject root = QJsonDocument::fromJson(json.toUtf8()).object();
    MovieFacts facts;
    bool video = false;
    for (const QJsonValue& value : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QStringLiteral("codec_type")).toString();
        if (type == QStringLiteral("audio")) ++facts.audioStreams;
        // Every audio stream is counted, but only the first video stream describes the movie.
        if (type != QStringLiteral("video") || video) continue;
        video = true;
        facts.videoCodec = stream.value(QStringLiteral("codec_name")).toString().toStdString();
        facts.width = stream.value(QStringLiteral("width")).toInt();
        facts.height = stream.value(QStringLiteral("height")).toInt();
        facts.frameRate = rate(stream.value(QStringLiteral("avg_frame_rate")).toString());
    }
    if (!video) return std::nullopt;
    facts.duration = root.value(QStringLiteral("format"))
                         .toObject()
                         .value(QStringLiteral("duration"))
                         .toString()
                         .toDouble();
    return facts;
}

QImage frameAt(const std::filesystem::path& movie, double seconds) {
    QProcess ffmpeg;
    ffmpeg.setStandardErrorFile(QProcess::nullDevice());
    // With -ss before -i, ffmpeg seeks to an earlier key frame and decodes on to the exact time.
    // The picture comes back as a PNG on standard output, so no temporary file is needed.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-ss"),
                  QString::number(seconds, 'f', 3), QStringLiteral("-i"), text(movie),
                  QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                  QStringLiteral("image2pipe"), QStringLiteral("-c:v"), QStringLiteral("png"),
                  QStringLiteral("-")});
    // Also covers ffmpeg not starting or taking over a minute. A time past the end can still exit
    // with 0 and no data, which the null check below passes on.
    if (!ffmpeg.waitForFinished(60'000) || ffmpeg.exitCode() != 0) return {};
    QImage image = QImage::fromData(ffmpeg.readAllStandardOutput(), "PNG");
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

// The wanted colour is captured by value, so the test can outlive its arguments. Alpha is ignored.
PixelTest near(QColor colour, int tolerance) {
    const QRgb wanted = colour.rgb();
    return [wanted, tolerance](QRgb pixel) {
        return std::abs(qRed(pixel) - qRed(wanted)) <= tolerance &&
               std::abs(qGreen(pixel) - qGreen(wanted)) <= tolerance &&
               std::abs(qBlue(pixel) - qBlue(wanted)) <= tolerance;
    };
}

// All three channels must be bright, so a strong yellow such as 255, 255, 100 fails.
PixelTest whitish(int level) {
    return [level](QRgb pixel) {
        return qRed(pixel) >= level && qGreen(pixel) >= level && qBlue(pixel) >= level;
    };
}

int countPixels(const QImage& image, const PixelTest& test, QRect region) {
    const QRect area = within(image, region);
    int count = 0;
    // The edges of a QRect are inclusive (right is left + width - 1), hence <= in these loops.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(image.pixel(x, y))) ++count;
    return count;
}

double sharePixels(const QImage& image, const PixelTest& test, QRect region) {
    const QRect area = within(image, region);
    // Must come before the count: `countPixels` would take an empty area for the whole image.
    if (area.isEmpty()) return 0;
    return double(countPixels(image, test, area)) / (double(area.width()) * area.height());
}

QRect boundingBox(const QImage& image, const PixelTest& test) {
    // Starts inside out, so the first hit sets all four edges and `right` stays -1 if nothing
    // passes. Hits from x 10 to 19 give a width of 10; a single stray pixel is enough to stretch
    // the box.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

int countDiffering(const QImage& a, const QImage& b, int tolerance, QRect region) {
    // -1 sets images of different sizes apart from 0, which means no difference; callers testing
    // an upper limit must look for it first.
    if (a.size() != b.size()) return -1;
    const QRect area = within(a, region);
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // A pixel counts once however many channels differ, and the limit itself still passes:
            // with 48, a difference of 48 is equal and 49 is not.
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance)
                ++count;
        }
    return count;
}

} // namespace ostraline::test
