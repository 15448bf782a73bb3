// The inspector beside a live preview of a real movie, wired as the editing screen wires them: a
// slider drag writes the document on every move and the composited canvas follows each write
// without a playback reload.

#include "app/inspector/InspectorFixture.hpp"
#include "editor/CanvasPreview.hpp"
#include "editor/GpuCanvas.hpp"
#include "inspector/Inspector.hpp"
#include "inspector/PerspectiveSection.hpp"
#include "inspector/ScreenInspector.hpp"

#include <QHBoxLayout>
#include <QTest>

namespace ostraline::test {
namespace {

TEST(InspectorPreview, ATiltDragWritesEveryMoveAndTheCanvasFollowsWithoutAReload) {
    TempDir dir;
    const auto movie = dir.path() / "take.mov";
    ASSERT_TRUE(makeMovie(movie, {.seconds = 2, .fps = 10, .tones = {440}, .numbered = false}));
    InspectorSession session;
    OstralineDocument document = documentFor(movie, 2);
    document.project.canvas.background = Background::solid("#2C3038");
    document.project.canvas.contentMode = ContentMode::fit;
    session.adoptDocument(document);
    // Drained here so that the idle check after the drag speaks of work the drag started, not of
    // leftovers from opening the document.
    ASSERT_TRUE(session.tasks().waitForIdle(20s));

    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* preview = new CanvasPreview(session, &window);
    auto* inspector = new Inspector(session, Inspector::Tab::screen, &window);
    preview->setMinimumWidth(520);
    inspector->setFixedWidth(330);
    layout->addWidget(preview, 1);
    layout->addWidget(inspector);
    // The preview is given the project with the trim applied, both at the start and after each
    // change, so both paths go through this one lambda.
    const auto outputTime = [&session] {
        return session.document()->project.applyingTrim(session.document()->telemetry()).project;
    };
    preview->setProject(outputTime());
    // Must be connected before the recording slot further down. Qt calls directly connected slots
    // in the order they were connected, so the canvas already has the new project when the
    // recorder reads it.
    QObject::connect(&session, &EditorSession::documentChanged, preview,
                     [&] { preview->setProject(outputTime()); });
    ASSERT_TRUE(showWindow(window, 900, 700));
    GpuCanvas& canvas = *preview->canvas();
    // The grab below needs a picture that has really been drawn, hence a frame and several
    // refreshes first.
    ASSERT_TRUE(waitUntil([&] { return canvas.hasFrame() && canvas.refreshes() > 5; }, 20s));

    // Kept to compare after the drag: an unchanged, non-zero player number shows that playback was
    // not reloaded.
    const std::uint64_t player = session.playback()->installedPlayer();
    ASSERT_NE(player, 0u);
    const QImage before = canvas.grabFramebuffer();
    std::vector<double> composited;
    // Reads the tilt from the canvas and not from the session, so a write that failed to reach the
    // canvas would leave a stale value in the list.
    const auto onWrite = QObject::connect(&session, &EditorSession::documentChanged,
                                          [&] { composited.push_back(canvas.project()->canvas.tilt.y); });
    auto* perspective = static_cast<PerspectiveSection*>(inspector->screenPage()->section("Perspective"));
    const std::vector<double> reported = dragSlider(*perspective->ySlider(), 1.0, 12);
    QObject::disconnect(onWrite);

    // Two empty lists would compare equal, so a minimum is required first. It is below the 12
    // moves sent, which leaves room for moves that report no new value.
    ASSERT_GE(reported.size(), 8u);
    // Each move was one write, and the canvas had it before the next.
    EXPECT_EQ(composited, reported);
    // The drag ends at the right end of the groove, so the stored tilt must be exactly the
    // slider's maximum.
    EXPECT_DOUBLE_EQ(session.document()->project.canvas.tilt.y, 25);
    EXPECT_EQ(session.playback()->installedPlayer(), player);
    EXPECT_TRUE(session.tasks().isIdle());
    EXPECT_FALSE(session.isRenderingAudioPreview());

    const std::uint64_t drawn = canvas.refreshes();
    // Waits for refreshes counted from after the drag, so that the grab does not return a picture
    // drawn before it.
    ASSERT_TRUE(waitUntil([&] { return canvas.refreshes() > drawn + 3; }));
    const QImage after = canvas.grabFramebuffer();
    // The loop reads both images at the same coordinates, so their sizes must match before it
    // runs.
    ASSERT_EQ(after.size(), before.size());
    // Samples one pixel in 16, every fourth column of every fourth row. More than 20 differing
    // samples stand for roughly 320 changed pixels.
    int changed = 0;
    for (int y = 0; y < after.height(); y += 4)
        for (int x = 0; x < after.width(); x += 4)
            changed += after.pixel(x, y) != before.pixel(x, y);
    EXPECT_GT(changed, 20);
    // With the variable unset or empty, no pictures are written and the test is otherwise the
    // same.
    const QString folder = qEnvironmentVariable("OSTRALINE_SCREENSHOTS");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(window.grab().save(folder + "/inspector-beside-preview.png"));
        EXPECT_TRUE(after.save(folder + "/preview-tilted.png"));
    }
}

} // namespace
} // namespace ostraline::test
