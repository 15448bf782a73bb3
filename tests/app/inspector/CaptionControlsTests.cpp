// The captions section: its three layouts, when "Generate Captions" can be pressed (decided by the
// open document's own audio), the languages by their own names, and the track edits.

#include "app/inspector/InspectorTestSupport.hpp"
#include "editor/ContinuousSlider.hpp"
#include "inspector/CaptionControls.hpp"
#include "inspector/DestructiveButton.hpp"
#include "inspector/InspectorStyle.hpp"
#include "inspector/SegmentedPicker.hpp"
#include "inspector/SymbolLabel.hpp"

#include <QComboBox>
#include <QPushButton>

namespace ostraline::test {
namespace {

using Layout = CaptionControls::Layout;

// The two notes under the button, compared word for word both with what generation() returns and
// with what the section shows.
const QString onThisComputer = "Transcribed on this computer. Nothing is uploaded.";
const QString noAudio = "This recording has no audio track.";

// The using-declarations let a test set what the last recording captured and pass speech models to
// the inherited constructors.
class CaptionSession : public InspectorSession {
public:
    using EditorSession::setCapturedWithAudio;
    using InspectorSession::InspectorSession;
};

// Builds the given number of one-word cues, the word of cue i running from i to i + 0.5 seconds.
// The style sets a font, two colours and a plate opacity that no control in these tests edits, so
// an edit that lost one of them would be noticed.
CaptionTrack trackOf(int cues) {
    std::vector<CaptionTrack::Cue> list;
    for (int i = 0; i < cues; ++i)
        list.emplace_back(Uuid(), std::vector<CaptionTrack::Word>{{"word", i * 1.0, i + 0.5, 1}});
    return CaptionTrack(
        std::move(list),
        CaptionStyle("DejaVu Sans", 0.05, true, CaptionStyle::Position::bottom, "#FFFF00", "#FF0000", 0.3),
        true);
}

// Returns a copy, empty when the project has no track. A document must be open.
std::optional<CaptionTrack> captionsOf(const EditorSession& session) {
    return session.document()->project.captions;
}

// The stored track is `expected`, field by field (the track has no equality of its own).
testing::AssertionResult holds(const std::optional<CaptionTrack>& track, const CaptionTrack& expected) {
    // Stops at the first difference and names it, which tells more than a bare "false" when one of
    // many edits goes wrong.
    if (!track) return testing::AssertionFailure() << "no caption track";
    if (track->cues != expected.cues) return testing::AssertionFailure() << "other cues";
    if (!(track->style == expected.style)) return testing::AssertionFailure() << "another style";
    if (track->isEnabled != expected.isEnabled)
        return testing::AssertionFailure() << "isEnabled " << track->isEnabled;
    return testing::AssertionSuccess();
}

// Calls the decision as a plain function, without a session or widgets, so each combination of its
// three inputs can be written down as a row.
TEST(CaptionControls, GenerateIsDecidedByTheOpenDocumentsAudio) {
    struct Case {
        bool document;
        std::optional<int> tracks;
        bool locales;
        CaptionControls::Generation expected;
    };
    // An unknown track count lets the button work, since the tracks may just not have been counted
    // yet; a count of 0 blocks it. Without a document the count is ignored, even at 2. When only
    // the language is missing, the button is off but the note remains the usual one, as the audio
    // is not what is at fault.
    for (const Case& c :
         {Case{false, 2, true, {false, noAudio}}, Case{true, 0, true, {false, noAudio}},
          Case{true, 1, true, {true, onThisComputer}}, Case{true, 2, false, {false, onThisComputer}},
          Case{true, std::nullopt, true, {true, onThisComputer}}})
        EXPECT_EQ(CaptionControls::generation(c.document, c.tracks, c.locales), c.expected)
            << c.document << " " << c.tracks.value_or(-1) << " " << c.locales;
}

// Keeps two facts apart that are easily mixed up: what the last recording captured, and what the
// open document contains. The button may follow just the second.
TEST(CaptionControls, ALastRecordingWithoutAudioDoesNotStopAnOpenedProjectGettingCaptions) {
    TempDir dir;
    CaptionSession session(speechModels(dir.path() / "models", {"en-US"}));
    // The last recording started captured no audio source...
    session.setCapturedWithAudio(false);
    // ...but the project opened since has a voice.
    session.open(documentWithClicks({}), 2);
    CaptionControls captions(session);
    present(captions);
    auto* generate = button<QPushButton>(&captions, "Generate Captions");
    ASSERT_TRUE(generate);
    EXPECT_TRUE(generate->isEnabled());
    EXPECT_TRUE(showsText(&captions, onThisComputer));

    // A movie counted to hold no audio track cannot be transcribed.
    session.setAudioTrackCount(0);
    // Nothing is refreshed in between, so the button and its note have to follow the counted
    // tracks by themselves, in both directions.
    EXPECT_FALSE(generate->isEnabled());
    EXPECT_TRUE(showsText(&captions, noAudio));
    session.setAudioTrackCount(1);
    EXPECT_TRUE(generate->isEnabled());
}

// Each language is named in that language, so German reads "Deutsch". The entries carry the locale
// identifier as their data, which is what connects a choice to the session.
TEST(CaptionControls, OffersTheInstalledLanguagesByTheirOwnNames) {
    TempDir dir;
    CaptionSession session(speechModels(dir.path() / "models", {"de-DE", "en-US"}));
    session.open(documentWithClicks({}), 1);
    CaptionControls captions(session);
    present(captions);
    auto* language = field<QComboBox>(&captions, "Language");
    ASSERT_TRUE(shown(language, &captions));
    EXPECT_EQ(language->toolTip(), "Only languages with an installed speech model are listed");
    QStringList names;
    for (int i = 0; i < language->count(); ++i)
        names << language->itemText(i);
    EXPECT_EQ(names, (QStringList{"Deutsch (Deutschland)", "English (United States)"}));
    // Before any choice is made, the picker has to stand on the locale the session will use.
    EXPECT_EQ(language->currentData().toString().toStdString(), session.captionLocale().identifier);

    // Looked up by identifier and not by position, so the order of the list does not matter here.
    const int german = language->findData("de-DE");
    language->setCurrentIndex(german);
    // Qt emits activated only when the user picks an entry, not when the index is set from code,
    // so the test sends it itself.
    emit language->activated(german);
    EXPECT_EQ(session.captionLocale(), Locale("de-DE"));
    // The choice lives in the session. Creating a caption track just to remember it would turn the
    // section to its track layout.
    EXPECT_FALSE(session.document()->project.captions) << "the language is not stored in the project";
}

// The models folder lists no language, so there is nothing to pick from and the button has to stay
// off although the document has two audio tracks.
TEST(CaptionControls, WithoutAnInstalledLanguageWarnsInPlaceOfThePicker) {
    TempDir dir;
    CaptionSession session(speechModels(dir.path() / "models", {}));
    session.open(documentWithClicks({}), 2);
    CaptionControls captions(session);
    present(captions);
    EXPECT_FALSE(shown(field<QComboBox>(&captions, "Language"), &captions));
    // Takes the first symbol label it finds, so the test relies on the warning coming before any
    // other.
    const auto* warning = captions.findChild<SymbolLabel*>();
    ASSERT_TRUE(shown(warning, &captions));
    EXPECT_EQ(warning->text(),
              "No speech recognition language is installed. Install a PocketSphinx model (Debian: "
              "pocketsphinx-en-us), then relaunch.");
    EXPECT_EQ(warning->colour(), inspectorStyle::warningText());
    EXPECT_FALSE(button<QPushButton>(&captions, "Generate Captions")->isEnabled());
}

// Goes through the layouts in the order a user meets them. A track in the project takes precedence
// over progress, and progress over the generation layout.
TEST(CaptionControls, ShowsProgressWhileTranscribingAndTheTrackOnceThereIsOne) {
    TempDir dir;
    CaptionSession session(speechModels(dir.path() / "models", {"en-US"}));
    session.open(documentWithClicks({}), 2);
    CaptionControls captions(session);
    captions.refresh(session.document()->project);
    EXPECT_EQ(captions.shownLayout(), Layout::generation);
    session.setTranscribing(true);
    // No refresh was needed: the transcribing flag comes from the session, whereas the track comes
    // from the project passed to refresh.
    EXPECT_EQ(captions.shownLayout(), Layout::progress);
    EXPECT_FALSE(shown(button<QPushButton>(&captions, "Generate Captions"), &captions));

    // The track layout follows the project, so it stays while a new transcription runs.
    session.editProject([](Project& project) { project.captions = trackOf(3); });
    captions.refresh(session.document()->project);
    EXPECT_EQ(captions.shownLayout(), Layout::track);
    session.setTranscribing(false);
    EXPECT_EQ(captions.shownLayout(), Layout::track);
}

// Runs a series of edits on one track. The expected copy gathers the changes along the way, so a
// later edit that undid an earlier one or dropped part of the style would fail at that step.
TEST(CaptionControls, EditsTheTracksLookAndRemovesIt) {
    CaptionSession session;
    OstralineDocument document = documentWithClicks({});
    document.project.captions = trackOf(12);
    session.open(document, 2);
    CaptionControls captions(session);
    present(captions);
    captions.refresh(session.document()->project);
    ASSERT_EQ(captions.shownLayout(), Layout::track);
    EXPECT_TRUE(showsText(&captions, "12 lines"));
    EXPECT_EQ(CaptionControls::lineCount(1), "1 lines");

    CaptionTrack expected = trackOf(12);
    // The second call to trackOf gives the cues their own Uuids, which need not equal the stored
    // ones, so the stored cues are taken over. From here on they must stay as they are.
    expected.cues = captionsOf(session)->cues;
    click(button<QCheckBox>(&captions, "Show captions"));
    expected.isEnabled = false;
    EXPECT_TRUE(holds(captionsOf(session), expected)) << "switched off, the track and its style stay";
    click(button<QCheckBox>(&captions, "Highlight each word"));
    expected.style.highlightPerWord = false;
    EXPECT_TRUE(holds(captionsOf(session), expected));

    auto* position = field<SegmentedPicker>(&captions, "Position");
    ASSERT_TRUE(position);
    // The picker starts on the position trackOf stored, before it is changed.
    EXPECT_EQ(position->segment(position->currentIndex())->text(), "Bottom");
    click(position->segment(0));
    expected.style.position = CaptionStyle::Position::top;
    EXPECT_TRUE(holds(captionsOf(session), expected));
    EXPECT_EQ(position->segment(0)->text(), "Top");

    auto* size = field<ContinuousSlider>(&captions, "Size");
    ASSERT_TRUE(size);
    size->triggerAction(QAbstractSlider::SliderToMaximum);
    // The slider's ends are font scales of 0.03 and 0.1; the track started at 0.05, between them.
    expected.style.fontScale = 0.1;
    EXPECT_TRUE(holds(captionsOf(session), expected));
    size->triggerAction(QAbstractSlider::SliderToMinimum);
    expected.style.fontScale = 0.03;
    EXPECT_TRUE(holds(captionsOf(session), expected))
        << "font, colours and plate opacity pass through unchanged";
    // Differs from the audio settings, where each change asks for a reload.
    EXPECT_EQ(session.reloads(), 0) << "caption edits need no refresh step";

    auto* remove = button<DestructiveButton>(&captions, "Remove");
    ASSERT_TRUE(remove);
    click(remove);
    EXPECT_FALSE(captionsOf(session));
    // With the track gone the section falls back by itself; the project was last handed to it
    // before the first edit.
    EXPECT_EQ(captions.shownLayout(), Layout::generation);
}

// Tries a toggle, a slider and the removal on a project shown without a document. All three
// controls move or act by themselves when used, so the checks are that they end up where the shown
// project has them.
TEST(CaptionControls, TrackEditsWithoutADocumentWriteNothing) {
    CaptionSession session;
    CaptionControls captions(session);
    present(captions);
    OstralineDocument shownDocument = documentWithClicks({});
    shownDocument.project.captions = trackOf(2);
    captions.refresh(shownDocument.project);
    click(button<QCheckBox>(&captions, "Show captions"));
    field<ContinuousSlider>(&captions, "Size")->triggerAction(QAbstractSlider::SliderToMaximum);
    click(button<DestructiveButton>(&captions, "Remove"));
    EXPECT_FALSE(session.document());
    // Remove must not clear the track from view either, as the project being shown still has it.
    EXPECT_EQ(captions.shownLayout(), Layout::track);
    EXPECT_TRUE(button<QCheckBox>(&captions, "Show captions")->isChecked());
    // Back at the size trackOf gave it, not at the 0.1 the slider was pushed to.
    EXPECT_DOUBLE_EQ(field<ContinuousSlider>(&captions, "Size")->value(), 0.05);
}

} // namespace
} // namespace ostraline::test
