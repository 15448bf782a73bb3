// The Device and Perspective sections: the device picker and when the letterbox note is due, the
// tilt readout and "Reset", and tilt sliders that write only their own angle.

#include "app/inspector/InspectorFixture.hpp"
#include "inspector/DeviceSection.hpp"
#include "inspector/PerspectiveSection.hpp"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

namespace ostraline::test {
namespace {

// Tests the Device and Perspective sections in both directions: refresh carries a project's values
// into the widgets, and operating a widget writes to the document held by the session. Tests that
// only display pass a project straight to refresh and leave the session without a document, while
// tests that edit set a document first. Between an edit and the next look at the widgets they call
// refresh with the stored project. The static letterboxNote and tiltReadout are checked against
// the same expected values as the widgets.
Project projectWith(Size size, std::optional<DeviceFrame> frame) {
    Project project = inspectorDocument(size).project;
    project.canvas.deviceFrame = std::move(frame);
    return project;
}

// Everything except the identifier and the screen aspect stays as in the Studio Display preset. A
// picker that matched on some other field would therefore show Studio Display for such a frame
// instead of no choice.
DeviceFrame customFrame(const std::string& id, double screenAspect) {
    DeviceFrame frame = DeviceFrame::studioDisplay();
    frame.id = id;
    frame.screenAspect = screenAspect;
    return frame;
}

// In these cases the note is due once the recording's aspect divided by the screen's exceeds 1.25.
// A 2000×1000 recording on a 1.60 screen gives exactly 1.25 and no note, while 2001×1000 gives
// about 1.2506 and gets one. A zero width, height or screen aspect leaves no ratio to judge, so no
// note appears.
TEST(DeviceSection, LetterboxNoteIsDueOnlyForAFrameWhoseScreenIsFarFromTheRecording) {
    const struct {
        const char* what;
        Size size;
        std::optional<DeviceFrame> frame;
        std::optional<QString> note;
    } cases[] = {
        {"phone",
         {1920, 1080},
         DeviceFrame::iPhonePro(),
         "Recording is 1.78:1, this screen is 0.46:1 \u2014 it will letterbox."},
        {"tablet, ratio 2.37",
         {1920, 1080},
         DeviceFrame::iPadPro(),
         "Recording is 1.78:1, this screen is 0.75:1 \u2014 it will letterbox."},
        {"laptop, ratio 1.11", {1920, 1080}, DeviceFrame::macBookPro(), std::nullopt},
        {"display, ratio 1", {1920, 1080}, DeviceFrame::studioDisplay(), std::nullopt},
        {"ratio exactly 1.25", {2000, 1000}, DeviceFrame::macBookAir(), std::nullopt},
        {"just over 1.25",
         {2001, 1000},
         DeviceFrame::macBookAir(),
         "Recording is 2.00:1, this screen is 1.60:1 \u2014 it will letterbox."},
        {"no frame", {1920, 1080}, std::nullopt, std::nullopt},
        {"height 0", {1920, 0}, DeviceFrame::iPhonePro(), std::nullopt},
        {"width 0", {0, 1080}, DeviceFrame::iPhonePro(), std::nullopt},
        {"stored frame of its own",
         {1920, 1080},
         customFrame("watch", 1.0),
         "Recording is 1.78:1, this screen is 1.00:1 \u2014 it will letterbox."},
        {"stored frame without a screen", {1920, 1080}, customFrame("blank", 0), std::nullopt},
    };
    // One section serves all the cases, so refresh has to hide the row again after a case that
    // showed it, as well as show it.
    InspectorSession session;
    DeviceSection section(session);
    for (const auto& c : cases) {
        const Project project = projectWith(c.size, c.frame);
        EXPECT_EQ(DeviceSection::letterboxNote(project), c.note) << c.what;
        section.refresh(project);
        EXPECT_EQ(isShownIn(*section.letterboxRow(), section), c.note.has_value()) << c.what;
        // When no note is due only the row's visibility is checked; the text left in the hidden
        // label does not matter.
        if (c.note) {
            EXPECT_EQ(section.letterboxText()->text(), *c.note) << c.what;
        }
    }
}

TEST(DeviceSection, PickerShowsNoneThenTheDevicesAndSelectsByIdentifier) {
    InspectorSession session;
    DeviceSection section(session);
    QComboBox& picker = *section.framePicker();
    // The order counts as well as the names, because the picker's index selects the preset: 0 is
    // no frame, 4 the iPhone Pro and 5 the iPad Pro. The inch sign is the double prime character,
    // not a straight quote.
    const QStringList names{"None",           "MacBook Pro 16\u2033", "MacBook Air 15\u2033",
                            "Studio Display", "iPhone Pro",           "iPad Pro"};
    ASSERT_EQ(picker.count(), names.size());
    for (int i = 0; i < picker.count(); ++i)
        EXPECT_EQ(picker.itemText(i), names[i]);

    section.refresh(projectWith({1920, 1080}, std::nullopt));
    EXPECT_EQ(picker.currentIndex(), 0);
    section.refresh(projectWith({1920, 1080}, DeviceFrame::iPhonePro()));
    EXPECT_EQ(picker.currentText(), "iPhone Pro");
    // A frame no preset carries leaves the picker without a choice; its note still follows it.
    section.refresh(projectWith({1920, 1080}, customFrame("watch", 1.0)));
    // -1 is QComboBox's index for no selection, which keeps an unknown frame apart from "None" at
    // index 0.
    EXPECT_EQ(picker.currentIndex(), -1);
    EXPECT_TRUE(isShownIn(*section.letterboxRow(), section));
}

TEST(DeviceSection, ChoosingStoresAWholeCopyOfThePresetAndNoneRemovesTheFrame) {
    InspectorSession session;
    OstralineDocument document = inspectorDocument();
    // This frame keeps the iPad Pro's identifier but has its own colour and aspect. The picker
    // still names it iPad Pro, and choosing that same entry must replace the altered values with
    // the preset's.
    DeviceFrame altered = DeviceFrame::iPadPro();
    altered.bodyColor = "#FF0000";
    altered.screenAspect = 2;
    document.project.canvas.deviceFrame = altered;
    session.setDocument(document);
    DeviceSection section(session);
    section.refresh(session.document()->project);
    EXPECT_EQ(section.framePicker()->currentText(), "iPad Pro");

    // QComboBox sends activated for a user's choice, even of the entry already current, and not
    // for a change made in code. Emitting it by hand stands for that choice without opening the
    // popup.
    emit section.framePicker()->activated(5);
    EXPECT_EQ(session.document()->project.canvas.deviceFrame, DeviceFrame::iPadPro());
    emit section.framePicker()->activated(4);
    EXPECT_EQ(session.document()->project.canvas.deviceFrame, DeviceFrame::iPhonePro());
    emit section.framePicker()->activated(0);
    EXPECT_FALSE(session.document()->project.canvas.deviceFrame);
    section.refresh(session.document()->project);
    EXPECT_FALSE(isShownIn(*section.letterboxRow(), section));
}

// Rounding affects the text alone. A tilt of -0.4 reads as "-0°", keeping its sign, and can still
// be reset because the stored angle is not zero. 12.4 and -3.6 become 12 and -4.
TEST(PerspectiveSection, ReadoutRoundsToWholeDegreesAndResetIsOffOnlyWithoutTilt) {
    const struct {
        Tilt tilt;
        const char* text;
        bool resettable;
    } cases[] = {
        {{-0.4, 0}, "-0\u00b0 / 0\u00b0", true},     {{0, 0}, "0\u00b0 / 0\u00b0", false},
        {{12.4, -3.6}, "12\u00b0 / -4\u00b0", true}, {{0, 25}, "0\u00b0 / 25\u00b0", true},
        {{-25, 0.3}, "-25\u00b0 / 0\u00b0", true},
    };
    InspectorSession session;
    PerspectiveSection section(session);
    for (const auto& c : cases) {
        EXPECT_EQ(PerspectiveSection::tiltReadout(c.tilt), c.text);
        Project project = inspectorDocument().project;
        project.canvas.tilt = c.tilt;
        section.refresh(project);
        EXPECT_EQ(section.readout()->text(), c.text);
        EXPECT_EQ(section.resetButton()->isEnabled(), c.resettable) << c.text;
    }
}

TEST(PerspectiveSection, EachTiltSliderWritesItsAngleAndKeepsTheShownOther) {
    InspectorSession session;
    OstralineDocument document = inspectorDocument();
    document.project.canvas.tilt = {10, -5};
    session.setDocument(document);
    PerspectiveSection section(session);
    section.refresh(session.document()->project);
    ASSERT_TRUE(showWindow(section));
    // A reference, not a copy, so the checks below read the values left by the latest edit.
    const Tilt& tilt = session.document()->project.canvas.tilt;

    // The target is a fraction of the slider's range: 1.0 ends at 25 and, further down, 0.0 ends
    // at -25. The returned values are those reported during the drag, and the last of them must be
    // the one stored. An empty list would make back() invalid, hence the assertion.
    const std::vector<double> y = dragSlider(*section.ySlider(), 1.0);
    ASSERT_FALSE(y.empty());
    EXPECT_DOUBLE_EQ(tilt.x, 10);
    EXPECT_DOUBLE_EQ(tilt.y, y.back());
    EXPECT_DOUBLE_EQ(y.back(), 25);

    // This brings y = 25 into the section before x is dragged, so the second drag starts from the
    // stored tilt and has to leave that 25 in place.
    section.refresh(session.document()->project);
    const std::vector<double> x = dragSlider(*section.xSlider(), 0.0);
    ASSERT_FALSE(x.empty());
    EXPECT_DOUBLE_EQ(tilt.x, -25);
    EXPECT_DOUBLE_EQ(tilt.y, 25);

    // Reset is enabled or disabled by refresh, and a disabled button ignores clicks, so the
    // section is given the current tilt of -25 and 25 first.
    section.refresh(session.document()->project);
    QTest::mouseClick(section.resetButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(tilt.x, 0);
    EXPECT_DOUBLE_EQ(tilt.y, 0);
}

} // namespace
} // namespace ostraline::test
