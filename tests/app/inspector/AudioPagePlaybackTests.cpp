// The audio page over a real movie and real playback: a slider drag ends in one rendered preview
// mix, whose progress the footer shows while it runs, and playback then plays that mix.

#include "app/inspector/InspectorTestSupport.hpp"
#include "audio/AudioRenderer.hpp"
#include "editor/ContinuousSlider.hpp"
#include "inspector/AudioInspector.hpp"
#include "inspector/PreviewMixFooter.hpp"

namespace ostraline::test {
namespace {

// Uses a real two-second movie and the real renderer, and checks the number of renders as well as
// what the footer showed during the one that ran.
TEST(AudioPagePlayback, ADragEndsInOneRenderedMixThatTheFooterFollows) {
    TempDir dir;
    const auto movie = dir.path() / "take.mov";
    ASSERT_TRUE(makeMovie(movie, {.seconds = 2, .tones = {440, 660}}));
    EditorSession session(EditorSession::Options{{"null"}, {}, {}});
    int renders = 0;
    // The replacement counts the call and then hands over to the real renderer, so the session
    // goes through a genuine render and the count stays exact.
    session.setAudioPreviewRender([&renders](const std::filesystem::path& source,
                                             const AudioSettings& settings, const std::vector<double>& clicks,
                                             const std::optional<TimeMap>& trim,
                                             const std::filesystem::path& to, std::stop_token stop) {
        ++renders;
        AudioRenderer().render(source, settings, clicks, trim, to, stop);
    });
    session.adoptDocument(documentFor(movie, 2));
    ASSERT_TRUE(session.tasks().waitForIdle(30s));
    // Opening the document may render a mix of its own. Waiting for that and then starting from
    // zero leaves just the renders caused by the slider.
    renders = 0;

    AudioInspector page(session);
    present(page);
    auto* footer = page.findChild<PreviewMixFooter*>();
    auto* slider = field<ContinuousSlider>(&page, "Voice level");
    ASSERT_TRUE(footer && slider);
    std::vector<bool> progress;
    // Connected after the page was built: Qt calls slots in the order they were connected, so
    // those the page connected while being built have run before the footer is read here.
    QObject::connect(&session, &EditorSession::isRenderingAudioPreviewChanged, &page,
                     [&] { progress.push_back(footer->showsProgress()); });
    // Ten changes without a return to the event loop in between, as in a fast drag.
    for (int step = 0; step < 10; ++step)
        slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ASSERT_TRUE(session.tasks().waitForIdle(30s));
    EXPECT_EQ(renders, 1) << "only the last of the burst renders";
    // One change to busy and one back. A second render would add another pair.
    EXPECT_EQ(progress, (std::vector<bool>{true, false}));
    EXPECT_FALSE(footer->showsProgress());
    EXPECT_GT(session.document()->project.audio.voiceGain, 1.0);
    EXPECT_FALSE(session.lastError());
}

} // namespace
} // namespace ostraline::test
