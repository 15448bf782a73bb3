// The Recording and Auto-zoom sections: the length and size texts, the zoom count, and the buttons
// and segments, each of which makes its one session call.

#include "app/inspector/InspectorFixture.hpp"
#include "inspector/AutoZoomSection.hpp"
#include "inspector/RecordingSection.hpp"
#include "inspector/SegmentedPicker.hpp"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <limits>

namespace ostraline::test {
namespace {

// Clicks in three bursts far apart, so that the director has clusters to zoom on.
std::vector<InputEvent> clickBursts() {
    // Three bursts of four clicks with a move, a press and a release each give 36 events in time
    // order. Clicks in a burst are 0.4 s and 10 units apart; the last release is at 40 + 1.2 + 0.1
    // = 41.3 s, inside the 60 s document.
    std::vector<InputEvent> events;
    for (double at : {5.0, 20.0, 40.0}) {
        for (int i = 0; i < 4; ++i) {
            const double t = at + i * 0.4;
            events.push_back({t, InputEvent::Kind::move, {300.0 + 10 * i, 200}});
            events.push_back({t + 0.05, InputEvent::Kind::down, {300.0 + 10 * i, 200}});
            events.push_back({t + 0.1, InputEvent::Kind::up, {300.0 + 10 * i, 200}});
        }
    }
    return events;
}

// Seconds are cut off, not rounded, so 59.9 gives 0:59. Minutes run on past an hour: 3725 = 62 ×
// 60 + 5 gives 62:05. Negative, non-finite and huge values give a dash, while 9.2e18, just below
// the signed 64-bit limit, is still written out.
TEST(RecordingSection, LengthIsWholeMinutesAndSecondsWithoutHours) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0:00"},
        {59.9, "0:59"},
        {61, "1:01"},
        {3600, "60:00"},
        {3725, "62:05"},
        {0.999, "0:00"},
        {-1, "\u2014"},
        {std::nan(""), "\u2014"},
        {inf, "\u2014"},
        {1e300, "\u2014"},
        {9.2e18, "153333333333333333:20"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordingSection::formatLength(c.seconds), c.text) << c.seconds;
}

// Each side is cut off and checked by itself, so a NaN or too large width becomes a dash while the
// height beside it is still shown. Zero is a valid size and no dash.
TEST(RecordingSection, SourceIsTheTruncatedPixelSize) {
    const struct {
        Size size;
        const char* text;
    } cases[] = {
        {{1920, 1080}, "1920\u00d71080"},           {{1439.7, 899.5}, "1439\u00d7899"}, {{0, 0}, "0\u00d70"},
        {{std::nan(""), 1080}, "\u2014\u00d71080"}, {{1e19, 2}, "\u2014\u00d72"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordingSection::formatSize(c.size), c.text);
}

TEST(RecordingSection, LengthIsTheRecordingsWithCutsNotSubtracted) {
    InspectorSession session;
    Project project = inspectorDocument({1439.7, 899.5}, 60).project;
    // Ten of the 60 seconds are cut. Subtracting them would give 0:50, so the expected 1:00 proves
    // that the cut is left out of the length.
    project.manualCuts = {Span(Uuid(), 10, 20)};
    RecordingSection section(session);
    section.refresh(project);
    EXPECT_EQ(section.lengthText()->text(), "1:00");
    EXPECT_EQ(section.sourceText()->text(), "1439\u00d7899");
    EXPECT_EQ(section.retakeButton()->toolTip(), "Record again. Your look and settings carry over.");
    EXPECT_EQ(section.replaceButton()->toolTip(), "Swap in an existing movie and keep the edit");
    EXPECT_TRUE(section.openButton()->toolTip().isEmpty());
}

TEST(RecordingSection, OpenAndReplaceEachAskTheSessionsChooserOnceForTheirKind) {
    InspectorSession session;
    session.setDocument(inspectorDocument());
    std::vector<FileRequest::Kind> asked;
    // Notes the kind of each request and then cancels it, so neither button gets as far as opening
    // a file.
    session.setFileChooser([&asked](const FileRequest& request) -> std::optional<Url> {
        asked.push_back(request.kind);
        return std::nullopt;
    });
    RecordingSection section(session);
    QTest::mouseClick(section.openButton(), Qt::LeftButton);
    QTest::mouseClick(section.replaceButton(), Qt::LeftButton);
    // The buttons may leave work to the session's tasks, so the requests are compared after these
    // have ended. Cancelling must cause no error and leave the document in place.
    ASSERT_TRUE(session.tasks().waitForIdle(10s));
    EXPECT_EQ(asked, (std::vector{FileRequest::Kind::openProject, FileRequest::Kind::movie}));
    EXPECT_FALSE(session.lastError());
    EXPECT_EQ(session.document()->project.source.size.width, 1920);
}

// Members are constructed in the order written, and the section takes a reference to the session,
// so the session has to come first. GoogleTest makes a new fixture for each test, so the counter
// starts at 0 every time.
struct AutoZoomFixture : testing::Test {
    InspectorSession session;
    int opened = 0;
    AutoZoomSection section{session, [this] { ++opened; }};

    // Replaces the whole document, so a test can call it repeatedly. The click telemetry gives the
    // director something to zoom on when beats are regenerated, and the closing refresh() brings
    // the section up to date with the new project.
    void open(std::vector<ZoomBeat> beats, CameraTrack::Style style = CameraTrack::Style::dynamic) {
        OstralineDocument document = inspectorDocument();
        document.project.camera.beats = std::move(beats);
        document.project.camera.style = style;
        document.setTelemetry(clickBursts());
        session.setDocument(document);
        section.refresh(session.document()->project);
    }
    // Looks the camera up in the session at each call, so checks after a click see the new beats.
    // Needs open() to have run.
    const CameraTrack& camera() const { return session.document()->project.camera; }
};

TEST_F(AutoZoomFixture, StyleSegmentsAndNotesFollowTheStoredStyle) {
    const struct {
        CameraTrack::Style style;
        const char* label;
        const char* note;
    } cases[] = {
        {CameraTrack::Style::off, "Full UI", "Never zooms. Shows the whole interface."},
        {CameraTrack::Style::subtle, "Subtle", "Gentle moves, up to 1.4\u00d7."},
        {CameraTrack::Style::dynamic, "Dynamic", "Follows the action, up to 1.9\u00d7."},
        {CameraTrack::Style::cinematic, "Cinematic", "Close and deliberate, up to 2.6\u00d7."},
    };
    // The loop uses one index for the cases and the segments, so the counts must agree, and the
    // cases stand in the order of the segments.
    ASSERT_EQ(section.stylePicker()->count(), 4);
    for (int i = 0; i < 4; ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(section.stylePicker()->segment(i)->text(), c.label);
        open({}, c.style);
        EXPECT_EQ(section.stylePicker()->currentIndex(), i);
        EXPECT_EQ(section.styleNote()->text(), c.note);
    }
}

TEST_F(AutoZoomFixture, TheZoomsRowCountsEveryBeatAndOpensTheListAlsoWithNone) {
    // With no beats the row shows 0 and its button still has to call the callback.
    open({});
    EXPECT_EQ(section.zoomCount()->text(), "0");
    QTest::mouseClick(section.zoomsButton(), Qt::LeftButton);
    EXPECT_EQ(opened, 1);

    // A beat inside a removed stretch still counts.
    open({beatAt(1, 3), beatAt(12, 14), beatAt(30, 32)});
    // The cut from 11 to 15 swallows the beat from 12 to 14. This edit goes to the session alone,
    // so the section is refreshed by hand before the count is read.
    session.editProject([](Project& project) { project.manualCuts = {Span(Uuid(), 11, 15)}; });
    section.refresh(session.document()->project);
    EXPECT_EQ(section.zoomCount()->text(), "3");
    EXPECT_EQ(section.zoomsButton()->toolTip(), "Edit every zoom, with exact start and end times");
}

TEST_F(AutoZoomFixture, AStyleSegmentRegeneratesInThatStyleAndKeepsHandEditedBeats) {
    // Marked as not generated, which is what protects it from regeneration. The copy keeps the
    // beat's id, by which it is found again later.
    const ZoomBeat edited = beatAt(50, 52, false);
    open({beatAt(1, 3), edited}, CameraTrack::Style::off);
    // Created after open(), so it counts the writes of the click alone. Exactly one means that the
    // style and the new beats are stored together.
    QSignalSpy writes(&session, &EditorSession::documentChanged);

    QTest::mouseClick(section.stylePicker()->segment(3), Qt::LeftButton);
    EXPECT_EQ(camera().style, CameraTrack::Style::cinematic);
    EXPECT_EQ(writes.count(), 1);
    const auto kept = std::count_if(camera().beats.begin(), camera().beats.end(),
                                    [&edited](const ZoomBeat& beat) { return beat.id == edited.id; });
    EXPECT_EQ(kept, 1);
    const auto generated = std::count_if(camera().beats.begin(), camera().beats.end(),
                                         [](const ZoomBeat& beat) { return beat.isGenerated; });
    // How many zooms the director makes of the bursts is left open; the test asks for at least
    // one.
    EXPECT_GE(generated, 1);
    section.refresh(session.document()->project);
    // Kept and generated beats are counted together.
    EXPECT_EQ(section.zoomCount()->text(), QString::number(camera().beats.size()));
    EXPECT_EQ(section.stylePicker()->currentIndex(), 3);

    // Regenerate keeps the style and the edited beat.
    session.editProject([](Project& project) { project.camera.beats.erase(project.camera.beats.begin()); });
    // The beat just erased was the first in the list. The edited one starts at 50 s, after the
    // last burst, and must still be found exactly once after regenerating: neither dropped nor
    // doubled.
    QTest::mouseClick(section.regenerateButton(), Qt::LeftButton);
    EXPECT_EQ(camera().style, CameraTrack::Style::cinematic);
    EXPECT_EQ(std::count_if(camera().beats.begin(), camera().beats.end(),
                            [&edited](const ZoomBeat& beat) { return beat.id == edited.id; }),
              1);
    EXPECT_EQ(section.regenerateButton()->toolTip(), "Re-run the director. Zooms you have edited are kept.");
}

} // namespace
} // namespace ostraline::test
