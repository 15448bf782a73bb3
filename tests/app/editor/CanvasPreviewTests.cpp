/*
 * Checks the preview at two levels: the time text and the box fitting as plain functions over
 * tables, and the whole widget on screen with a real session and a generated movie. The widget
 * tests act on the transport bar, the rail or the session and then read the others, so they cover
 * the links between them. open() has to run before a test needs a playable movie; the first widget
 * test leaves it out on purpose.
 */
#include "EditorTestSupport.hpp"
#include "editor/CanvasBox.hpp"
#include "editor/CanvasPreview.hpp"
#include "editor/ContinuousSlider.hpp"
#include "editor/TransportBar.hpp"
#include "editor/ZoomRail.hpp"
#include "session/PlaybackEngine.hpp"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>

namespace ostraline::test {
namespace {

TEST(CanvasPreview, TimecodesTruncateAndNeverFail) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        const char* text;
    };
    // Minutes are neither padded nor carried into hours, so 3600 s reads 60:00.00. Rounding 59.999
    // would show sixty seconds, which is why hundredths are cut off. Negative values and NaN read
    // as zero. 2^53 s is 150119987579016 minutes and 32 s, and the last row lies one second below
    // that limit.
    const Case cases[] = {
        {0, "0:00.00"},
        {75.5, "1:15.50"},
        {3600, "60:00.00"},
        {59.999, "0:59.99"},
        {0.999, "0:00.99"},
        {61.25, "1:01.25"},
        {-1, "0:00.00"},
        {-inf, "0:00.00"},
        {std::numeric_limits<double>::quiet_NaN(), "0:00.00"},
        {inf, "150119987579016:32.00"}, // limited to 2^53 s
        {1e300, "150119987579016:32.00"},
        {9007199254740991.0, "150119987579016:31.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanvasPreview::timecode(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(CanvasPreview, TheBoxTakesTheOutputShapeAsLargeAsFits) {
    struct Case {
        QSize available;
        QSizeF shape;
        QRect box;
    };
    // The tighter side sets the scale and the box is centred on the other. In the first row 700 x
    // 1080 / 1920 = 393.75 becomes 394, and the space left above, 53.125, becomes 53. An empty
    // area or shape gives a null rectangle.
    const Case cases[] = {
        {{700, 500}, {1920, 1080}, {0, 53, 700, 394}},
        {{700, 500}, {1080, 1920}, {209, 0, 281, 500}}, // vertical and App Store: tall
        {{800, 800}, {1440, 1080}, {0, 100, 800, 600}}, // classic 4 : 3
        {{800, 600}, {1080, 1080}, {100, 0, 600, 600}},
        {{0, 600}, {1920, 1080}, {}},
        {{800, 600}, {0, 1080}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanvasBox::fitted(c.available, c.shape), c.box)
            << c.shape.width() << " x " << c.shape.height();
}

class PreviewTest : public ::testing::Test {
protected:
    // The preview is made from session_ and declared after it, so it is destroyed first. A failed
    // assertion here keeps the test body from running.
    void SetUp() override {
        preview_ = std::make_unique<CanvasPreview>(session_);
        preview_->resize(700, 600);
        preview_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(preview_.get()));
    }

    void open(double seconds) {
        const auto movie = dir_ / "movie.mov";
        ASSERT_TRUE(makeFlatMovie(movie, "red", seconds));
        session_.adoptDocument(documentFor(movie, seconds));
        ASSERT_TRUE(session_.settle());
        // There is no editing screen in these tests to hand the project over, so it is done here,
        // once the session has settled.
        preview_->setProject(previewProject(session_));
    }

    TransportBar& transport() { return *preview_->transport(); }
    PlaybackEngine& playback() { return *session_.playback(); }

    TempDir dir_;
    TestSession session_;
    std::unique_ptr<CanvasPreview> preview_;
};

// The slider's range is never empty: without a movie it runs to 0.1, though the shown duration and
// the rail's are zero.
TEST_F(PreviewTest, BeforeAnythingIsLoadedTheSliderSpansATenthAndTheCodesReadZero) {
    EXPECT_DOUBLE_EQ(transport().slider()->minimum(), 0);
    EXPECT_DOUBLE_EQ(transport().slider()->maximum(), 0.1);
    EXPECT_EQ(transport().timeLabel()->text(), QStringLiteral("0:00.00"));
    EXPECT_EQ(transport().durationLabel()->text(), QStringLiteral("0:00.00"));
    EXPECT_EQ(transport().playButton()->toolTip(), QStringLiteral("Play (Space)"));
    EXPECT_DOUBLE_EQ(preview_->rail()->duration(), 0);
}

TEST_F(PreviewTest, SkipsStopAtTheEndsAndTheSliderSeeks) {
    open(10);
    // The slider follows the duration the engine reports, while the rail has the 10 s of the
    // project.
    EXPECT_DOUBLE_EQ(transport().slider()->maximum(), playback().duration());
    EXPECT_DOUBLE_EQ(preview_->rail()->duration(), 10);
    // Near the start, a skip back lands on 0 rather than before it.
    playback().seek(3.2);
    QTest::mouseClick(transport().backButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(playback().currentTime(), 0);
    // A forward skip is 5 s, as the step from 2 to 7 below shows. From 7 s it would reach 12 s, so
    // it stops at the end of the movie.
    playback().seek(7);
    QTest::mouseClick(transport().forwardButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(playback().currentTime(), playback().duration());
    playback().seek(2);
    QTest::mouseClick(transport().forwardButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(playback().currentTime(), 7);
    EXPECT_EQ(transport().timeLabel()->text(), QStringLiteral("0:07.00"));
    EXPECT_DOUBLE_EQ(preview_->rail()->time(), 7);

    // Dragging the slider seeks; showing the playhead does not.
    ContinuousSlider& slider = *transport().slider();
    // SliderMove is the action Qt reports when a user moves the handle. Half of the position at 7
    // s is 3.5 s.
    slider.setSliderPosition(slider.sliderPosition() / 2);
    slider.triggerAction(QAbstractSlider::SliderMove);
    EXPECT_NEAR(playback().currentTime(), 3.5, 0.001);
    // Setting the value from code reports no such action. If it did seek, each playhead update
    // would feed back into the engine.
    slider.setValue(9);
    EXPECT_NEAR(playback().currentTime(), 3.5, 0.001);
}

TEST_F(PreviewTest, TheRailShowsTheSessionsMarksAndSelectionAndScrubsTheEngine) {
    open(10);
    ZoomRail& rail = *preview_->rail();
    const Uuid id;
    session_.setSelectedBeat(id);
    EXPECT_EQ(rail.selection(), id);
    session_.setSelectionStart(2.0);
    session_.setSelectionEnd(4.0);
    // A level waveform, so the two places compared below do not differ by their sound.
    session_.setWaveform(std::vector<float>(600, 0.5f));
    const QImage shown = rail.grab().toImage();
    // The orange cut stretch lies over the rail between the marks; outside it the rail is plain.
    const auto x = [&](double t) { return static_cast<int>(rail.railGeometry().x(t)); };
    // 3 s lies between the marks at 2 and 4 s, and 6 s lies outside them. Orange holds little
    // blue, so the covered stretch must be clearly lower in that channel.
    EXPECT_GT(shown.pixelColor(x(6), 2).blue(), shown.pixelColor(x(3), 2).blue() + 40);

    // A click on the background clears the session's selection and scrubs the engine.
    QTest::mouseClick(&rail, Qt::LeftButton, Qt::NoModifier, QPoint(x(8), 5));
    EXPECT_EQ(session_.selectedBeat(), std::nullopt);
    // x() cuts to a whole pixel, so the time may be off by about one pixel's share of the 10 s.
    EXPECT_NEAR(playback().currentTime(), 8, 10.0 / rail.width());
}

} // namespace
} // namespace ostraline::test
