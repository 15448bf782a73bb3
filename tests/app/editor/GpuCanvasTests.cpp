/*
 * Checks what the preview canvas draws by reading pixels back from its framebuffer, after first
 * checking the size of the frames it asks for by plain calculation. The fixture opens a
 * flat-coloured movie in a session, shows a preview on it and passes on a fresh output-time
 * project at each document change. Drawing and decoding run on their own schedule, so the tests
 * wait for a refresh count, a frame or a player change before they look at a pixel. Colours that
 * differ for movie and background tell which layer a pixel came from.
 */
#include "EditorTestSupport.hpp"
#include "editor/CanvasBox.hpp"
#include "editor/CanvasPreview.hpp"
#include "editor/GpuCanvas.hpp"
#include "session/PlaybackEngine.hpp"

#include <QImage>
#include <gtest/gtest.h>

namespace ostraline::test {
namespace {

const QColor red(255, 0, 0);
const QColor green(0, 255, 0);
const QColor blue(0, 0, 255);
const QColor clear(0, 0, 0, 0);

TEST(GpuCanvas, ThePlayerDrawsFramesNoLargerThanTheCanvasCanShow) {
    struct Case {
        // Pixel size of the source movie, the upper limit for the frame.
        Size recording;
        // One beat is made per entry; an empty list leaves the camera at its unzoomed scale.
        std::vector<double> zooms;
        QSize canvas;
        QSize frame;
    };
    // The frame is the recording scaled to cover the canvas, times the deepest zoom: 900 x 506 at
    // 1.8 gives 1620 x 911. A zoom of 0.5 counts as 1. Each side is limited separately, so 20000 x
    // 100 becomes 8192 x 100, and an empty canvas or recording gives 1 x 1 and never a zero size.
    const Case cases[] = {
        {{1920, 1080}, {}, {1280, 720}, {1280, 720}},
        {{1920, 1080}, {1.4, 1.8}, {1280, 720}, {1920, 1080}}, // the deepest zoom needs every pixel
        {{1920, 1080}, {1.8}, {900, 506}, {1620, 911}},
        {{1920, 1080}, {}, {405, 720}, {1280, 720}},    // a tall shape fills its height
        {{1920, 1080}, {}, {3840, 2160}, {1920, 1080}}, // never larger than the recording
        {{1920, 1080}, {0.5}, {960, 540}, {960, 540}},
        {{1920, 1080}, {}, {0, 0}, {1, 1}},
        {{0, 1080}, {}, {1280, 720}, {1, 1}},
        {{20000, 100}, {}, {40000, 200}, {8192, 100}},
    };
    for (const Case& c : cases) {
        std::vector<ZoomBeat> beats;
        for (double zoom : c.zooms)
            beats.emplace_back(Uuid(), 1, 2, Point{0.5, 0.5}, zoom, 0.2, 0.2, Easing::linear, false);
        Project project(Uuid(), "Untitled",
                        Recording(Url::fromFilePath("/tmp/take.mov"), c.recording, 60, 10, {}),
                        Project::standardCanvas(), CameraTrack(beats, CameraTrack::Style::dynamic),
                        Project::standardCursor(), std::nullopt, Project::standardAudio(), std::nullopt, {});
        EXPECT_EQ(GpuCanvas::frameSize(project, c.canvas), c.frame)
            << c.recording.width << " x " << c.recording.height << " on " << c.canvas.width() << " x "
            << c.canvas.height();
    }
}

// A session editing a movie on a flat canvas, and its preview on screen, with the output-time copy
// of the project handed over on every document change as the editing screen does.
class CanvasTest : public ::testing::Test {
protected:
    // The preview is created after the session has settled, so it starts on a loaded document.
    void open(const std::filesystem::path& movie, const Canvas& canvas) {
        OstralineDocument document = documentFor(movie, 3.0);
        document.project.canvas = canvas;
        session_.adoptDocument(std::move(document));
        ASSERT_TRUE(session_.settle());
        show();
    }

    // Also used without a document. The preview is the context object of the connection, so the
    // connection ends with it and the lambda cannot reach a destroyed preview. The first
    // setProject covers the state from before the connection.
    void show() {
        preview_ = std::make_unique<CanvasPreview>(session_);
        QObject::connect(&session_, &EditorSession::documentChanged, preview_.get(),
                         [this] { preview_->setProject(previewProject(session_)); });
        preview_->setProject(previewProject(session_));
        preview_->resize(700, 620);
        preview_->show();
        // The first refresh builds every program variant: seconds when the driver's cache is cold.
        ASSERT_TRUE(waitUntil([&] { return canvas().refreshes() > 2; }, 60s));
    }

    GpuCanvas& canvas() { return *preview_->canvas(); }
    bool waitForFrame() {
        return waitUntil([&] { return canvas().hasFrame(); }, 20s);
    }
    // In widget coordinates, used directly as image coordinates, which holds while one point is
    // one pixel.
    QPoint middle() { return QPoint(canvas().width() / 2, canvas().height() / 2); }

    TempDir dir_;
    TestSession session_;
    // Declared after session_ and so destroyed before it, since the preview works on that session.
    std::unique_ptr<CanvasPreview> preview_;
};

TEST_F(CanvasTest, APausedMovieShowsItsFrameInsideTheBackgroundWithRoundedCorners) {
    const auto movie = dir_ / "red.mov";
    ASSERT_TRUE(makeFlatMovie(movie, "red"));
    open(movie, flatCanvas("#00FF00"));
    ASSERT_TRUE(waitForFrame());
    EXPECT_TRUE(canvas().hasCompositor());
    EXPECT_FALSE(session_.playback()->isPlaying());

    const QImage frame = canvas().grabFramebuffer();
    // Twelve pixels in from the corner is past the rounding but still outside the movie, so the
    // background shows there.
    EXPECT_PRED2(near, frame.pixelColor(12, 12), green);
    EXPECT_PRED2(near, frame.pixelColor(frame.width() - 12, frame.height() - 12), green);
    EXPECT_PRED2(near, frame.pixelColor(middle()), red);
    // Outside the rounded corners of the box nothing is drawn.
    EXPECT_EQ(frame.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(frame.pixelColor(frame.width() - 1, frame.height() - 1).alpha(), 0);
    // The canvas is sized to the output shape's proportions.
    EXPECT_NEAR(static_cast<double>(canvas().width()) / canvas().height(), 16.0 / 9.0, 0.01);
}

TEST_F(CanvasTest, AnEditOfTheBackgroundShowsWithinTwoRefreshesWithoutAReload) {
    const auto movie = dir_ / "red.mov";
    ASSERT_TRUE(makeFlatMovie(movie, "red"));
    open(movie, flatCanvas("#00FF00"));
    ASSERT_TRUE(waitForFrame());
    // Remembered to prove later that the edit was drawn with the same player.
    const std::uint64_t player = session_.playback()->installedPlayer();

    CanvasProbe probe(canvas(), {QPoint(12, 12), middle()});
    ASSERT_TRUE(waitUntil([&] { return !probe.refreshes().empty(); }));
    EXPECT_PRED2(near, probe.refreshes().back()[0], green);
    // Refreshes before + 0 and before + 1 are the two after the edit. The first may already have
    // been under way, so the second is the one that must show blue.
    const std::size_t before = probe.refreshes().size();
    session_.editProject([](Project& project) { project.canvas.background = Background::solid("#0000FF"); });
    ASSERT_TRUE(waitUntil([&] { return probe.refreshes().size() >= before + 2; }));
    EXPECT_PRED2(near, probe.refreshes()[before + 1][0], blue);
    EXPECT_PRED2(near, probe.refreshes()[before + 1][1], red);
    EXPECT_EQ(session_.playback()->installedPlayer(), player);
    EXPECT_TRUE(session_.playback()->videoOutput());
}

TEST_F(CanvasTest, DuringAReloadTheLastFrameStays) {
    const auto movie = dir_ / "red.mov";
    ASSERT_TRUE(makeFlatMovie(movie, "red"));
    open(movie, flatCanvas("#00FF00"));
    ASSERT_TRUE(waitForFrame());

    // From the reload's start (the engine without a player, then a new player before its first
    // frame) every refresh composites the last frame again.
    const std::uint64_t player = session_.playback()->installedPlayer();
    // The probe is attached before the reload starts, so that refreshes without a player are
    // sampled too.
    CanvasProbe probe(canvas(), {middle()});
    session_.reloadPlayback(false);
    // Waits for a different player and for several samples; otherwise the loop below could pass on
    // too few refreshes.
    ASSERT_TRUE(waitUntil(
        [&] { return session_.playback()->installedPlayer() != player && probe.refreshes().size() > 3; }));
    ASSERT_TRUE(session_.settle());
    for (const auto& refresh : probe.refreshes())
        EXPECT_PRED2(near, refresh[0], red);
}

TEST_F(CanvasTest, ATransparentBackgroundShowsTheChequerBehindTheCanvas) {
    const auto movie = dir_ / "red.mov";
    ASSERT_TRUE(makeFlatMovie(movie, "red"));
    Canvas transparent = flatCanvas("#00FF00");
    transparent.background = Background::transparent();
    open(movie, transparent);
    ASSERT_TRUE(waitForFrame());
    ASSERT_TRUE(waitUntil([&] { return canvas().refreshes() > 5; }));

    const QImage frame = canvas().grabFramebuffer();
    // The chequer is not part of the canvas's own framebuffer, which stays transparent here; it
    // appears once the whole box is grabbed.
    EXPECT_EQ(frame.pixelColor(25, 5).alpha(), 0);
    EXPECT_PRED2(near, frame.pixelColor(middle()), red);

    // The box as it is shown: the canvas over the chequer (squares of 10 points, grey at the corner).
    CanvasBox& box = *preview_->canvasBox();
    const QImage shown = box.grab().toImage();
    // The canvas does not have to fill the box, so sample points are offset by its corner.
    const QPoint origin = box.canvasRect().topLeft();
    const QColor grey(209, 209, 209);
    // A square is grey when its column and row add up to an even number: (25, 5) is column 2, row
    // 0, and (15, 15) is column 1, row 1, while (15, 5) is column 1, row 0 and white.
    EXPECT_PRED2(near, shown.pixelColor(origin + QPoint(25, 5)), grey);
    EXPECT_PRED2(near, shown.pixelColor(origin + QPoint(15, 5)), QColor(Qt::white));
    EXPECT_PRED2(near, shown.pixelColor(origin + QPoint(15, 15)), grey);
    EXPECT_PRED2(near, shown.pixelColor(origin + middle()), red);
}

TEST_F(CanvasTest, WithoutADocumentNothingIsDrawnOverTheBlackFill) {
    show();
    ASSERT_TRUE(waitUntil([&] { return canvas().refreshes() > 5; }));
    EXPECT_FALSE(canvas().hasFrame());
    // The canvas itself stays transparent; the black comes from the box behind it.
    EXPECT_EQ(canvas().grabFramebuffer().pixelColor(middle()).alpha(), 0);
    CanvasBox& box = *preview_->canvasBox();
    const QImage shown = box.grab().toImage();
    EXPECT_PRED2(near, shown.pixelColor(box.canvasRect().center()), QColor(Qt::black));
}

TEST_F(CanvasTest, PlayingAdvancesTheFramesShownAndPausingKeepsTheLast) {
    const auto movie = dir_ / "numbered.mov";
    ASSERT_TRUE(makeMovie(movie, {.seconds = 3, .fps = 10, .tones = {440}}));
    open(movie, flatCanvas("#00FF00"));
    ASSERT_TRUE(waitForFrame());
    PlaybackEngine& playback = *session_.playback();
    const int first = frameNumberOf(canvas().grabFramebuffer().pixelColor(middle()));
    EXPECT_EQ(first, 0);

    playback.play();
    ASSERT_TRUE(waitUntil([&] { return playback.currentTime() > 1.0; }));
    const int later = frameNumberOf(canvas().grabFramebuffer().pixelColor(middle()));
    // At 10 frames a second, one second in is frame 10; the limit of 8 allows the display to lag
    // by two frames.
    EXPECT_GE(later, 8);
    playback.pause();
    // Lets a frame that was already on its way arrive before the reference is taken; from then on
    // the number must not change.
    spin(300ms);
    const int paused = frameNumberOf(canvas().grabFramebuffer().pixelColor(middle()));
    spin(300ms);
    EXPECT_EQ(frameNumberOf(canvas().grabFramebuffer().pixelColor(middle())), paused);
    EXPECT_GE(paused, later);
}

} // namespace
} // namespace ostraline::test
