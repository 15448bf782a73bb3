// The audio page's music, silence-trimming and footer sections: their layouts, the whole values they
// hand the session, the texts of the gap note and the trim summary, and the progress rows.

#include "app/inspector/InspectorTestSupport.hpp"
#include "editor/ContinuousSlider.hpp"
#include "inspector/AudioInspector.hpp"
#include "inspector/BusyIndicator.hpp"
#include "inspector/DestructiveButton.hpp"
#include "inspector/MusicSection.hpp"
#include "inspector/PreviewMixFooter.hpp"
#include "inspector/TrimSilenceSection.hpp"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

namespace ostraline::test {
namespace {

// showsText() compares whole texts, so this must match the label character for character, dashes
// included.
const QString sourcesNote =
    "Bring your own track. Ostraline ships no music — that would mean holding a licence for "
    "it. Free-to-use sources include the YouTube Audio Library, Pixabay Music, Free Music "
    "Archive and ccMixter; check each track's own licence.";

// Needs an open document that has a bed, since both are dereferenced unchecked. Returns a copy, so
// a bed taken from here stays as it was while the session changes.
MusicBed bedOf(const EditorSession& session) {
    return *session.document()->project.audio.music;
}

TEST(MusicSection, AddsABedFromTheChosenFileShapesItAndRemovesIt) {
    InspectorSession session;
    session.open(documentWithClicks({}));
    // Captured by reference, so assigning to it between clicks changes what the next dialog
    // returns.
    std::optional<Url> answer; // the dialog is cancelled first
    session.setFileChooser([&answer](const FileRequest& request) {
        EXPECT_EQ(request.kind, FileRequest::Kind::music);
        return answer;
    });
    AudioInspector page(session);
    present(page);
    auto* music = page.findChild<MusicSection*>();
    ASSERT_TRUE(music);
    EXPECT_FALSE(music->showsBed());
    auto* add = button(music, "Add Music…");
    ASSERT_TRUE(shown(add, music));
    EXPECT_TRUE(showsText(music, sourcesNote));
    EXPECT_FALSE(field<ContinuousSlider>(music, "Level")->isVisibleTo(music));

    click(add);
    // A cancelled dialog must leave no trace: no bed, and no reload either, as the count of 1
    // after the second click confirms.
    EXPECT_FALSE(session.document()->project.audio.music);
    EXPECT_FALSE(music->showsBed());

    answer = Url::fromFilePath("/music/Morning Walk.mp3");
    click(add);
    ASSERT_TRUE(music->showsBed());
    EXPECT_FALSE(shown(add, music));
    EXPECT_FALSE(showsText(music, sourcesNote));
    // The title comes from the file name without its folder and extension.
    EXPECT_TRUE(showsText(music, "Morning Walk"));
    EXPECT_EQ(session.reloads(), 1);
    for (const char* row : {"Level", "Duck under voice", "Fade in", "Fade out"})
        EXPECT_TRUE(shown(field<ContinuousSlider>(music, row), music)) << row;
    EXPECT_TRUE(shown(button<QCheckBox>(music, "Loop to fill"), music));
    EXPECT_DOUBLE_EQ(field<ContinuousSlider>(music, "Level")->value(), 0.35);

    // Each row hands the whole bed, with its one field changed, to the session.
    MusicBed bed = bedOf(session);
    bed.startOffset = 4.5; // no control shows it: it must come back as it is
    // Puts the offset into the session. From here the local bed is the expected value: each step
    // changes one field in both places and compares the whole bed, so a row that disturbed another
    // field would be caught.
    session.setMusic(bed);
    // Moves the slider to the end of its range without any mouse geometry. The value then expected
    // is that end, here 8 for the fade out.
    field<ContinuousSlider>(music, "Fade out")->triggerAction(QAbstractSlider::SliderToMaximum);
    bed.fadeOut = 8;
    EXPECT_EQ(bedOf(session), bed);
    field<ContinuousSlider>(music, "Fade in")->triggerAction(QAbstractSlider::SliderToMaximum);
    bed.fadeIn = 5;
    EXPECT_EQ(bedOf(session), bed);
    field<ContinuousSlider>(music, "Duck under voice")->triggerAction(QAbstractSlider::SliderToMinimum);
    bed.duckUnderVoice = 0;
    EXPECT_EQ(bedOf(session), bed);
    field<ContinuousSlider>(music, "Level")->triggerAction(QAbstractSlider::SliderToMaximum);
    bed.gain = 1;
    EXPECT_EQ(bedOf(session), bed);
    // A new bed loops, so one click switches it off.
    click(button<QCheckBox>(music, "Loop to fill"));
    bed.loops = false;
    EXPECT_EQ(bedOf(session), bed);
    // One reload for adding the bed, one for setMusic(), four for the sliders and one for the
    // check box make 7.
    EXPECT_EQ(session.reloads(), 7);

    auto* remove = button(music, "Remove Music");
    ASSERT_TRUE(remove);
    EXPECT_TRUE(qobject_cast<DestructiveButton*>(remove));
    click(remove);
    EXPECT_FALSE(session.document()->project.audio.music);
    EXPECT_FALSE(music->showsBed());
    // The pointer found at the start is used again, so the button has to be hidden and shown
    // again, not replaced.
    EXPECT_TRUE(shown(add, music));
    EXPECT_EQ(session.reloads(), 8);
}

TEST(MusicSection, WithoutADocumentKeepsShowingThePagesBed) {
    InspectorSession session;
    // The section stands alone over a session with no document, so an edit has nowhere to be
    // stored. After each attempt the controls must return to the bed last given to refresh():
    // level 0.35 and looping on.
    MusicSection music(session);
    present(music);
    OstralineDocument shownDocument = documentWithClicks({});
    shownDocument.project.audio.music = MusicBed{Url::fromFilePath("/m.wav"), "m", 0.35, 1, 2, true, 0.8, 0};
    music.refresh(shownDocument.project);
    field<ContinuousSlider>(&music, "Level")->triggerAction(QAbstractSlider::SliderToMaximum);
    click(button<QCheckBox>(&music, "Loop to fill"));
    EXPECT_DOUBLE_EQ(field<ContinuousSlider>(&music, "Level")->value(), 0.35);
    EXPECT_TRUE(button<QCheckBox>(&music, "Loop to fill")->isChecked());
    EXPECT_FALSE(session.document());
}

TEST(TrimSilenceSection, ShowsItsRowsOnlyWhileTrimmingIsOnAndHandsOnTheWholeSettings) {
    InspectorSession session;
    // A length of 120 s makes the summary easy to check: the cuts of 4, 4.34 and 4 s total 12.34
    // s, shown as 12.3s. That is 10.28% of 120, shown as 10%, and leaves 107.66 s, shown as
    // 107.7s.
    OstralineDocument document = documentWithClicks({}, 120);
    document.project.audio.silence = {false, 0.1, 1.26, 0.12};
    // Stored silences: switching on uses them and starts no analysis.
    document.project.trim = TimeMap({{10, 14}, {40, 44.34}, {90, 94}}, 120);
    session.open(document);
    AudioInspector page(session);
    present(page);
    auto* trim = page.findChild<TrimSilenceSection*>();
    ASSERT_TRUE(trim);
    auto* toggle = button<QCheckBox>(trim, "Remove dead air");
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->toolTip(), "Cuts long pauses, and moves zoom beats and captions with them");
    // Evaluated anew at each call, one entry per row, so that a single comparison covers all five.
    // The gap text is the one for 1.26, so this can expect all true just until the gap slider
    // moves.
    const auto rowsShown = [&] {
        return std::vector<bool>{shown(field<ContinuousSlider>(trim, "Sensitivity"), trim),
                                 shown(field<ContinuousSlider>(trim, "Shortest gap"), trim),
                                 showsText(trim, "Gaps under 1.3s are left alone."),
                                 shown(button(trim, "Re-analyse"), trim),
                                 showsText(trim, "3 cuts · 12.3s removed (10%) · exports at 107.7s")};
    };
    EXPECT_EQ(rowsShown(), std::vector<bool>(5, false)) << "only the switch while trimming is off";

    click(toggle);
    // Switching on changes the flag alone; the three stored numbers must come through untouched.
    EXPECT_EQ(session.document()->project.audio.silence, (SilenceTrim{true, 0.1, 1.26, 0.12}));
    EXPECT_FALSE(session.isAnalysingSilence());
    EXPECT_EQ(rowsShown(), std::vector<bool>(5, true));
    EXPECT_EQ(session.reloads(), 1);

    // The expected 3.0 is the slider's upper end. The note must follow the new value at once.
    field<ContinuousSlider>(trim, "Shortest gap")->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(session.document()->project.audio.silence, (SilenceTrim{true, 0.1, 3.0, 0.12}));
    EXPECT_TRUE(showsText(trim, "Gaps under 3.0s are left alone."));
    field<ContinuousSlider>(trim, "Sensitivity")->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(session.document()->project.audio.silence, (SilenceTrim{true, 0.02, 3.0, 0.12}))
        << "the padding, which has no control, is passed on";

    // Off again: the values stay stored and come back.
    click(toggle);
    EXPECT_EQ(session.document()->project.audio.silence, (SilenceTrim{false, 0.02, 3.0, 0.12}));
    EXPECT_FALSE(shown(field<ContinuousSlider>(trim, "Shortest gap"), trim));
    // The section kept the 3.0 while its rows were hidden, instead of falling back to the 1.26 it
    // was opened with.
    click(toggle);
    EXPECT_DOUBLE_EQ(field<ContinuousSlider>(trim, "Shortest gap")->value(), 3.0);
}

TEST(TrimSilenceSection, ShowsTheAnalysisWhileItRunsInPlaceOfReanalyse) {
    InspectorSession session;
    OstralineDocument document = documentWithClicks({});
    // Trimming is on but no silences are stored, which is the state where the button shows and the
    // summary does not.
    document.project.audio.silence.isEnabled = true;
    session.open(document);
    TrimSilenceSection trim(session);
    // Without an AudioInspector around it, the section is handed the project by the test.
    trim.refresh(session.document()->project);
    auto* reanalyse = button(&trim, "Re-analyse");
    auto* analysing = trim.findChild<BusyIndicator*>();
    // Both are dereferenced below, so a missing one must end the test here.
    ASSERT_TRUE(reanalyse && analysing);
    EXPECT_EQ(analysing->text(), "Analysing audio…");
    EXPECT_TRUE(shown(reanalyse, &trim));
    EXPECT_FALSE(shown(analysing, &trim));
    EXPECT_FALSE(showsText(&trim, "No trim")) << "no summary without stored silences";

    // The flag is set on the session and no refresh() follows, so the section has to react to the
    // session by itself. Button and indicator swap places both ways.
    session.setAnalysingSilence(true);
    EXPECT_FALSE(shown(reanalyse, &trim));
    EXPECT_TRUE(shown(analysing, &trim));
    session.setAnalysingSilence(false);
    EXPECT_TRUE(shown(reanalyse, &trim));
    EXPECT_FALSE(shown(analysing, &trim));
}

// Covers rounding (1.26 becomes 1.3), a whole number that keeps its zero (3.0), and fractions such
// as 0.3 and 0.7 that binary floating point cannot hold exactly.
TEST(TrimSilenceSection, GapNoteHasOneDecimalWithAPoint) {
    for (const auto& [gap, text] :
         std::vector<std::pair<double, QString>>{{1.26, "Gaps under 1.3s are left alone."},
                                                 {3.0, "Gaps under 3.0s are left alone."},
                                                 {0.3, "Gaps under 0.3s are left alone."},
                                                 {0.7, "Gaps under 0.7s are left alone."}})
        EXPECT_EQ(TrimSilenceSection::gapNote(gap), text) << gap;
}

// The note and the progress row exclude each other. As with the analysis above, only the session's
// flag is changed, and the footer must follow without being refreshed.
TEST(PreviewMixFooter, ShowsTheRenderWhileItRunsAndTheNoteOtherwise) {
    InspectorSession session;
    PreviewMixFooter footer(session);
    EXPECT_TRUE(footer.title().isEmpty());
    EXPECT_FALSE(footer.showsProgress());
    EXPECT_TRUE(showsText(&footer, "Playback plays the processed mix, so what you hear is the export."));
    session.setRenderingAudioPreview(true);
    EXPECT_TRUE(footer.showsProgress());
    EXPECT_EQ(footer.findChild<BusyIndicator*>()->text(), "Rendering preview mix…");
    EXPECT_FALSE(showsText(&footer, "Playback plays the processed mix, so what you hear is the export."));
    session.setRenderingAudioPreview(false);
    EXPECT_FALSE(footer.showsProgress());
}

} // namespace
} // namespace ostraline::test
