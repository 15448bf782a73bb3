// The audio page and its bound sections: which rows each setting shows, values kept while their
// rows are hidden, every user change written over the open document's audio settings with a reload
// asked for, nothing written without a document, and the texts of the sources and clicks.

#include "app/inspector/InspectorTestSupport.hpp"
#include "editor/ContinuousSlider.hpp"
#include "inspector/AudioInspector.hpp"
#include "inspector/ClicksSection.hpp"
#include "inspector/InspectorSection.hpp"
#include "inspector/InspectorStyle.hpp"
#include "inspector/SourcesSection.hpp"
#include "inspector/SymbolLabel.hpp"

#include <QCheckBox>
#include <QGroupBox>
#include <QTest>

namespace ostraline::test {
namespace {

// Returns a copy, so a test can keep a "before" snapshot that later edits to the session cannot
// change. The document is dereferenced without a check, so one must be open when this is called.
AudioSettings audioOf(const EditorSession& session) {
    return session.document()->project.audio;
}

// No document is opened, so the list of sections must not depend on one. The empty string at the
// end is the footer's title: it is a section like the others but has no heading.
TEST(AudioInspector, HoldsItsSectionsInOrderWithTheFooterLast) {
    InspectorSession session;
    AudioInspector page(session);
    present(page);
    QStringList titles;
    for (const InspectorSection* section : page.sections())
        titles << section->title();
    EXPECT_EQ(titles,
              (QStringList{"Sources", "Voice", "Mix", "Clicks", "Music", "Trim silence", "Captions", ""}));
}

// Which rows a toggle shows, and that the values under it stay while they are hidden.
struct ToggledRows {
    // The checkbox's text, which is also how the test finds it on the page.
    const char* toggle;
    // A pointer to member lets one test body set and read whichever flag the case names, through
    // `audio.*c.field`.
    bool AudioSettings::*field;
    // Titles of the sliders that come and go with the toggle. For a toggle that governs no rows
    // the list is empty; the loops then do nothing and the case checks just the write.
    std::vector<const char*> rows;
};

class AudioInspectorToggles : public testing::TestWithParam<ToggledRows> {};

// Goes from on to off and back to on. The whole settings struct is compared at both stops, so a
// toggle that also reset the values of its hidden rows would fail here.
TEST_P(AudioInspectorToggles, ShowItsRowsOnlyWhileOnAndKeepTheirValues) {
    const ToggledRows& c = GetParam();
    InspectorSession session;
    session.open(documentWithClicks({1, 2}));
    // Set before the page is built, so the first click below means "off" whatever the default of
    // the flag is.
    session.editProject([&](Project& project) { project.audio.*c.field = true; });
    AudioInspector page(session);
    present(page);
    // Taken after the flag was set, so this is also the exact state the second click has to bring
    // back.
    const AudioSettings before = audioOf(session);
    auto* toggle = button<QCheckBox>(&page, c.toggle);
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(toggle->isChecked());
    for (const char* row : c.rows)
        EXPECT_TRUE(shown(field<ContinuousSlider>(&page, row), &page)) << row;

    click(toggle);
    EXPECT_FALSE(audioOf(session).*c.field);
    // Exactly one: neither the edit made through the session above nor the building of the page
    // may count as a user's change.
    EXPECT_EQ(session.reloads(), 1);
    EXPECT_FALSE(toggle->isChecked());
    // The slider must still be found while its row is hidden. Rows are hidden, not destroyed, and
    // the null check comes first so that a missing slider is not mistaken for a hidden one.
    for (const char* row : c.rows) {
        auto* slider = field<ContinuousSlider>(&page, row);
        ASSERT_TRUE(slider) << row;
        EXPECT_FALSE(shown(slider, &page)) << row << " is absent, not disabled";
    }
    AudioSettings expected = before;
    expected.*c.field = false;
    EXPECT_EQ(audioOf(session), expected) << "only the toggle's field changes";

    click(toggle);
    EXPECT_EQ(audioOf(session), before) << "the hidden values come back unchanged";
    for (const char* row : c.rows)
        EXPECT_TRUE(shown(field<ContinuousSlider>(&page, row), &page)) << row;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AudioInspectorToggles,
    testing::Values(ToggledRows{"Enhance", &AudioSettings::enhanceVoice, {"Noise", "Presence", "Levelling"}},
                    ToggledRows{"Click sounds", &AudioSettings::clickSounds, {"Tick level"}},
                    ToggledRows{"Normalise", &AudioSettings::normalize, {}}));

// Each slider: its field, its range, and that moving it writes only that field and asks for a reload.
struct BoundSlider {
    const char* title;
    // The setting the slider is bound to, reached through a pointer to member so that all the
    // sliders share one test body.
    double AudioSettings::*field;
    // The range is given in the units stored in the document: these are the values the test
    // expects to read back at the two ends of the slider.
    double minimum;
    double maximum;
};

class AudioInspectorSliders : public testing::TestWithParam<BoundSlider> {};

// Drives each slider to both ends and compares the whole struct each time, so a write that touched
// a neighbouring setting would show up as well as a wrong value.
TEST_P(AudioInspectorSliders, WriteTheirFieldOverTheDocumentAndAskForAReload) {
    const BoundSlider& c = GetParam();
    InspectorSession session;
    session.open(documentWithClicks({1}));
    // The "Tick level" row shows only while click sounds are on. The body is shared, so the flag
    // is set for the other sliders too, where it makes no difference.
    session.editProject([](Project& project) { project.audio.clickSounds = true; });
    AudioInspector page(session);
    present(page);
    auto* slider = field<ContinuousSlider>(&page, c.title);
    ASSERT_TRUE(slider);
    // Before any input the slider has to stand at the stored value. This also catches a title
    // paired with the wrong field.
    EXPECT_DOUBLE_EQ(slider->value(), audioOf(session).*c.field);
    const AudioSettings before = audioOf(session);

    // triggerAction takes the route of a user's key press and emits actionTriggered, which a plain
    // setValue would not do.
    slider->triggerAction(QAbstractSlider::SliderToMaximum);
    AudioSettings expected = before;
    expected.*c.field = c.maximum;
    EXPECT_EQ(audioOf(session), expected);
    slider->triggerAction(QAbstractSlider::SliderToMinimum);
    // The same expected copy is used again, since the second action may change nothing but the
    // field the first one changed.
    expected.*c.field = c.minimum;
    EXPECT_EQ(audioOf(session), expected);
    EXPECT_EQ(session.reloads(), 2);
}

// The voice and system levels run to 2, which puts a gain of 1 in the middle of the slider. The
// drag test below takes hold of the knob there.
INSTANTIATE_TEST_SUITE_P(Rows, AudioInspectorSliders,
                         testing::Values(BoundSlider{"Noise", &AudioSettings::noiseReduction, 0, 1},
                                         BoundSlider{"Presence", &AudioSettings::presence, 0, 1},
                                         BoundSlider{"Levelling", &AudioSettings::compression, 0, 1},
                                         BoundSlider{"Voice level", &AudioSettings::voiceGain, 0, 2},
                                         BoundSlider{"System level", &AudioSettings::systemGain, 0, 2},
                                         BoundSlider{"Duck system", &AudioSettings::ducking, 0, 1},
                                         BoundSlider{"Tick level", &AudioSettings::clickGain, 0, 1}));

// Moves the mouse by hand and reads the document after every move, so a slider that wrote its
// value only on release would fail.
TEST(AudioInspector, ADragWritesEveryStepAndAsksForAReloadEachTime) {
    InspectorSession session;
    session.open(documentWithClicks({}));
    AudioInspector page(session);
    present(page);
    auto* slider = field<ContinuousSlider>(&page, "Voice level");
    ASSERT_TRUE(slider);
    // From the knob (at 1, the middle) to the far right, in steps.
    const int y = slider->height() / 2;
    QPoint at(slider->width() / 2, y);
    QTest::mousePress(slider, Qt::LeftButton, {}, at);
    std::vector<double> written;
    // Six steps of a tenth of the width, starting from the middle, end past the right edge: with a
    // width of 200, x goes from 100 to 220. The last value must therefore be held at the maximum
    // of 2.
    for (int step = 0; step < 6; ++step) {
        at.rx() += slider->width() / 10;
        // The event has no button as its cause but the left one as held, which is how Qt describes
        // a move during a drag. sendEvent delivers it before returning, so the next line reads the
        // value this very move wrote.
        QMouseEvent move(QEvent::MouseMove, at, slider->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(slider, &move);
        written.push_back(audioOf(session).voiceGain);
    }
    QTest::mouseRelease(slider, Qt::LeftButton, {}, at);
    // A loose bound, because a move past the end can find the value already at 2 and then has
    // nothing new to write.
    EXPECT_GT(session.reloads(), 3);
    // is_sorted accepts equal neighbours, so repeated values at the right end pass, while a step
    // backwards fails.
    EXPECT_TRUE(std::is_sorted(written.begin(), written.end()));
    EXPECT_GT(written.front(), 1.0);
    EXPECT_DOUBLE_EQ(written.back(), 2.0);
}

// The page can show a project although the session has no document. Input then has nowhere to go,
// and the controls must return to what the project says.
TEST(AudioInspector, WithoutADocumentWritesNothingAndKeepsShowingItsProject) {
    InspectorSession session;
    AudioInspector page(session);
    present(page);
    const OstralineDocument shownDocument = documentWithClicks({1});
    // The project is handed over directly; the session has none to offer.
    page.refresh(shownDocument.project);
    auto* noise = field<ContinuousSlider>(&page, "Noise");
    auto* enhance = button<QCheckBox>(&page, "Enhance");
    ASSERT_TRUE(noise && enhance);
    noise->triggerAction(QAbstractSlider::SliderToMaximum);
    click(enhance);
    EXPECT_FALSE(session.document());
    // A checkbox flips itself when clicked, so the page has to set it back. Otherwise it would
    // show a state that is stored nowhere.
    EXPECT_TRUE(enhance->isChecked()) << "the page's project still has enhancement on";
    EXPECT_TRUE(shown(noise, &page));
    EXPECT_DOUBLE_EQ(noise->value(), shownDocument.project.audio.noiseReduction);
}

// The range limits what the slider shows and what a user can choose, not what a project may hold.
TEST(AudioInspector, ShowsAStoredValueOutsideARangeAtItsEndWithoutWritingIt) {
    InspectorSession session;
    session.open(documentWithClicks({}));
    session.editProject([](Project& project) { project.audio.voiceGain = 3.5; });
    AudioInspector page(session);
    present(page);
    auto* slider = field<ContinuousSlider>(&page, "Voice level");
    ASSERT_TRUE(slider);
    // 3.5 lies beyond the end of the 0 to 2 range, so the knob stands at 2 while the document
    // keeps 3.5. Were showing the value to count as a change, opening the page would silently
    // replace 3.5 with 2.
    EXPECT_DOUBLE_EQ(slider->value(), 2.0);
    EXPECT_DOUBLE_EQ(audioOf(session).voiceGain, 3.5);
    EXPECT_EQ(session.reloads(), 0);
}

// Two things are kept apart: the clicks in the recording decide whether the toggle is enabled and
// what its help says, while the stored flag alone decides whether it is checked and its row shown.
TEST(ClicksSection, IsDisabledWithoutClickTelemetryYetShowsAStoredSetting) {
    struct Case {
        std::vector<double> clicks;
        bool clickSounds;
        bool enabled;
        const char* help;
    };
    // The second case is the one that matters most: with no clicks but the flag stored as on, the
    // toggle is disabled yet checked, and "Tick level" stays visible. The last case pins that the
    // count is put into the text as it is, giving "1 real clicks".
    for (const Case& c : {Case{{}, false, false, "No click telemetry in this recording"},
                          Case{{}, true, false, "No click telemetry in this recording"},
                          Case{{1, 2, 3}, false, true, "A soft tick at each of your 3 real clicks"},
                          Case{{0.5}, true, true, "A soft tick at each of your 1 real clicks"}}) {
        InspectorSession session;
        session.open(documentWithClicks(c.clicks));
        session.editProject([&](Project& project) { project.audio.clickSounds = c.clickSounds; });
        // The page is not presented here, so the visibility checked below is relative to the page
        // and not to the screen.
        AudioInspector page(session);
        auto* toggle = button<QCheckBox>(&page, "Click sounds");
        ASSERT_TRUE(toggle);
        EXPECT_EQ(toggle->isEnabled(), c.enabled) << c.help;
        EXPECT_EQ(toggle->isChecked(), c.clickSounds) << c.help;
        EXPECT_EQ(toggle->toolTip(), c.help);
        EXPECT_EQ(shown(field<ContinuousSlider>(&page, "Tick level"), &page), c.clickSounds) << c.help;
    }
    // The number goes in without a thousands separator.
    EXPECT_EQ(ClicksSection::clickHelp(1234), "A soft tick at each of your 1234 real clicks");
}

// Walks one section through four states: no document, two tracks, one track and none. The section
// is never rebuilt or refreshed by hand, so each text has to arrive through the session's own
// notifications.
TEST(SourcesSection, ShowsTheWarningOnlyWhenThereIsOneAndTheSummaryAlways) {
    InspectorSession session;
    SourcesSection section(session);
    EXPECT_FALSE(shown(section.warning(), &section));
    EXPECT_EQ(section.summary()->text(), "No recording");

    OstralineDocument document = documentWithClicks({});
    document.project.source.capturedSystemAudio = true;
    document.project.source.capturedMicrophone = true;
    // The second argument is the number of audio tracks in the file. Two sources were requested
    // and two tracks are there, so there is nothing to warn about.
    session.open(document, 2);
    EXPECT_FALSE(shown(section.warning(), &section));
    EXPECT_EQ(section.summary()->text(), "Requested: system + microphone · in the file: 2 audio track(s)");

    // It follows the track count as it is counted.
    session.setAudioTrackCount(1);
    // With two sources requested and one track counted, it is the microphone that is reported as
    // missing.
    EXPECT_TRUE(shown(section.warning(), &section));
    EXPECT_EQ(section.warning()->kind(), SymbolLabel::Kind::warning);
    EXPECT_EQ(section.warning()->colour(), inspectorStyle::warningText());
    EXPECT_TRUE(section.warning()->text().startsWith("The microphone was requested but no voice track"));
    EXPECT_EQ(section.summary()->text(), "Requested: system + microphone · in the file: 1 audio track(s)");
    session.setAudioTrackCount(0);
    // With no track at all, the more general message takes the place of the one about the
    // microphone.
    EXPECT_TRUE(section.warning()->text().startsWith("This recording has no audio track at all."));
}

} // namespace
} // namespace ostraline::test
