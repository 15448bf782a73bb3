// The audio page as the user sees it with music, silence trimming and captions on: every symbol is
// drawn (the bundled drawings are linked in where the desktop's theme has none). With
// OSTRALINE_SCREENSHOTS naming a folder, the page is saved there as PNG to be looked at.

#include "app/inspector/InspectorTestSupport.hpp"
#include "inspector/AudioInspector.hpp"
#include "inspector/CutControls.hpp"
#include "inspector/ExportSection.hpp"
#include "inspector/Inspector.hpp"
#include "inspector/SymbolLabel.hpp"

#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ostraline::test {
namespace {

// Whether the label's pixmap has a pixel that is not transparent.
bool drawsSomething(const QLabel& label) {
    // A label without a pixmap gives a null image of height 0. The loops then never run and the
    // answer is false.
    const QImage image = label.pixmap().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) return true;
    return false;
}

// Does nothing when the variable is unset or empty, so ordinary runs write no files. The folder
// has to exist already, because saving a pixmap does not create it; a failed save fails the test
// but lets it go on.
void save(QWidget& widget, const QString& name) {
    const QByteArray folder = qgetenv("OSTRALINE_SCREENSHOTS");
    if (folder.isEmpty()) return;
    EXPECT_TRUE(widget.grab().save(QString::fromLocal8Bit(folder) + "/" + name));
}

// Saves the page in three states, one after the other: at rest, busy, and without captions. The
// check on the symbols is made once, in the first state.
TEST(AudioPageScreenshot, WithMusicTrimmingAndCaptions) {
    TempDir dir;
    InspectorSession session(speechModels(dir.path() / "models", {"en-US"}));
    OstralineDocument document = documentWithClicks({1, 4, 9, 15, 22}, 120);
    document.project.source.capturedSystemAudio = true;
    document.project.source.capturedMicrophone = true;
    document.project.audio.music =
        MusicBed{Url::fromFilePath("/music/Morning Walk.mp3"), "Morning Walk", 0.35, 1, 2, true, 0.8, 0};
    document.project.audio.silence.isEnabled = true;
    document.project.audio.clickSounds = true;
    document.project.trim = TimeMap({{10, 14}, {40, 44.34}, {90, 94}}, 120);
    std::vector<CaptionTrack::Cue> cues;
    // Cue i holds one word from 2i to 2i + 1 seconds, so cue 3 runs from 6 to 7 and the last from
    // 22 to 23. No two cues overlap.
    for (int i = 0; i < 12; ++i)
        cues.emplace_back(Uuid(), std::vector<CaptionTrack::Word>{{"hello", i * 2.0, i * 2.0 + 1, 1}});
    document.project.captions = CaptionTrack(std::move(cues), EditorSession::standardCaptionStyle(), true);
    session.open(document, 2);

    AudioInspector page(session);
    present(page, {380, 1000});
    // The whole page at once: as tall as its content.
    auto* scroll = page.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // Grabbing a scroll area captures just what its viewport shows, so the page is made as tall as
    // the content's size hint, with 4 pixels to spare.
    page.resize(380, scroll->widget()->sizeHint().height() + 4);
    // Lets the event loop run so that the new size is laid out before anything is looked at.
    QTest::qWait(50);

    for (const SymbolLabel* label : page.findChildren<SymbolLabel*>()) {
        // Labels hidden in this state are skipped. isVisibleTo judges them relative to the page,
        // so a hidden row anywhere above the label counts as well.
        if (!label->isVisibleTo(&page)) continue;
        const auto* icon = label->findChild<QLabel*>();
        ASSERT_TRUE(icon);
        EXPECT_TRUE(drawsSomething(*icon)) << label->symbolName().toStdString();
    }
    save(page, "audio-page.png");

    // Both kinds of work are switched on together, so one picture shows both busy states.
    session.setRenderingAudioPreview(true);
    session.setAnalysingSilence(true);
    QTest::qWait(50);
    save(page, "audio-page-busy.png");

    // Without captions: the language and "Generate Captions".
    session.setRenderingAudioPreview(false);
    // Emptying the optional takes the track away. The page is not refreshed by hand; it follows
    // the edit made through the session.
    session.editProject([](Project& project) { project.captions.reset(); });
    QTest::qWait(50);
    save(page, "audio-page-generate.png");
}

// At a width of 300 the content must not be wider than the viewport, or part of it would be cut
// off or need scrolling sideways.
TEST(AudioPageScreenshot, TheAudioTabFitsTheNarrowestPanel) {
    TempDir dir;
    InspectorSession session(speechModels(dir.path() / "models", {"en-US"}));
    OstralineDocument document = documentWithClicks({1}, 120);
    // The long track name puts pressure on the width: a label that insisted on its full text would
    // push the content past the edge.
    document.project.audio.music =
        MusicBed{Url::fromFilePath("/m/a.mp3"), "A rather long track name", 0.35, 1, 2, true, 0.8, 0};
    document.project.audio.silence.isEnabled = true;
    document.project.audio.clickSounds = true;
    session.open(document, 1);
    Inspector inspector(session);
    // Chosen before the panel is shown, so that page() below is the audio page.
    inspector.setTab(Inspector::Tab::audio);
    // The narrowest the editor makes the panel.
    present(inspector, {300, 1000});
    auto* scroll = inspector.page()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
    save(inspector, "audio-tab-narrowest.png");
}

// Checks no more than that the picture can be saved, and that just when a folder is named. It
// serves to draw the two sections with data that is awkward to show.
TEST(AudioPageScreenshot, CutControlsAndExportSection) {
    InspectorSession session;
    OstralineDocument document = documentWithClicks({}, 60);
    // The cuts are given out of order, the one at 14 before the one at 2.
    document.project.manualCuts = {Span(Uuid(), 14, 17.5), Span(Uuid(), 2, 3.25)};
    document.project.canvas.background = Background::transparent();
    session.open(document);
    // The start is set later than the end, 12.5 against 10, as happens when the two are marked in
    // the opposite order.
    session.setSelectionStart(12.5);
    session.setSelectionEnd(10);
    // Stands in for the page that would host the sections. It owns both through their parent, and
    // being declared after the session it is destroyed first, while the session they refer to is
    // still alive.
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* cuts = new CutControls(session, &page);
    auto* exports = new ExportSection(session, &page);
    layout->addWidget(cuts);
    layout->addWidget(exports);
    layout->addStretch(1);
    exports->refresh(session.document()->project);
    // Opened before the page is resized, so that the size hint used for the height includes the
    // extra rows.
    exports->setOtherShapesExpanded(true);
    present(page, {380, 900});
    page.resize(380, page.sizeHint().height());
    QTest::qWait(50);
    save(page, "cut-and-export.png");
}

} // namespace
} // namespace ostraline::test
