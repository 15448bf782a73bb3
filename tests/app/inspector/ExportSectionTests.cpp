// The export section: the presets partitioned by the canvas's shape, their badges and size texts,
// "Other shapes" folded away at first, the transparency note, and the session's export and save.

#include "app/inspector/InspectorTestSupport.hpp"
#include "inspector/ExportSection.hpp"
#include "inspector/InspectorStyle.hpp"
#include "inspector/SymbolLabel.hpp"

#include <QLabel>
#include <QToolButton>

namespace ostraline::test {
namespace {

// Tests how ExportSection divides its preset rows between those that fit the canvas shape and the
// rest, how the rows look, and what clicks ask of the session. A test usually opens a document,
// builds the section and refreshes it with the project; later edits made through editProject must
// show up without another refresh. Tests that click present the section first. The export test
// installs a file chooser that records each request and cancels it. The helper below keeps row
// order, so comparing names checks the sequence too.
QStringList names(const std::vector<const PresetButton*>& rows) {
    QStringList list;
    for (const PresetButton* row : rows)
        list << QString::fromStdString(row->preset().name);
    return list;
}

TEST(ExportSection, PartitionsThePresetsByTheCanvasShape) {
    const QStringList widescreen{"720p", "YouTube 4K", "HEVC + Alpha", "ProRes 4444 + Alpha", "ProRes 4444"};
    // Both groups keep this order, whichever shape divides the eight presets.
    const QStringList all{"720p",   "YouTube 4K",   "App Store Preview",   "Reels / TikTok",
                          "Square", "HEVC + Alpha", "ProRes 4444 + Alpha", "ProRes 4444"};
    struct Case {
        std::optional<AspectRatio> shape; // none: no document
        QStringList matching;
        QStringList others;
    };
    // Widescreen takes five presets and leaves three; vertical takes two and square one. Classic
    // and App Store match none, so all eight go to the other group, and the App Store Preview
    // preset belongs with vertical instead. Without a document nothing counts as a mismatch: all
    // eight are matching rows.
    for (const Case& c : {
             Case{std::nullopt, all, {}},
             Case{AspectRatio::widescreen, widescreen, {"App Store Preview", "Reels / TikTok", "Square"}},
             Case{AspectRatio::vertical,
                  {"App Store Preview", "Reels / TikTok"},
                  {"720p", "YouTube 4K", "Square", "HEVC + Alpha", "ProRes 4444 + Alpha", "ProRes 4444"}},
             Case{AspectRatio::square,
                  {"Square"},
                  {"720p", "YouTube 4K", "App Store Preview", "Reels / TikTok", "HEVC + Alpha",
                   "ProRes 4444 + Alpha", "ProRes 4444"}},
             Case{AspectRatio::classic, {}, all},
             Case{AspectRatio::appStore, {}, all},
         }) {
        SCOPED_TRACE(c.shape ? std::string(displayName(*c.shape)) : "no document");
        InspectorSession session;
        OstralineDocument document = documentWithClicks({});
        // When no shape is given the session stays without a document, although refresh below
        // still receives a project with a canvas ratio. The grouping must therefore depend on
        // whether the session has a document, not only on the project passed in.
        if (c.shape) {
            document.project.canvas.ratio = *c.shape;
            session.open(document);
        }
        ExportSection section(session);
        section.refresh(document.project);
        EXPECT_EQ(names(section.matchingRows()), c.matching);
        EXPECT_EQ(names(section.otherRows()), c.others);
        // The "Other shapes" part is offered only when it would hold at least one row.
        EXPECT_EQ(section.showsOtherShapes(), !c.others.isEmpty());
        // The colour is looked up through the label's own foreground role, so the check holds
        // whichever palette role the label draws with. Sizes are secondary in matching rows and
        // take the warning colour in the others.
        for (const PresetButton* row : section.matchingRows())
            EXPECT_EQ(row->size()->palette().color(row->size()->foregroundRole()),
                      inspectorStyle::secondaryText(section));
        for (const PresetButton* row : section.otherRows())
            EXPECT_EQ(row->size()->palette().color(row->size()->foregroundRole()),
                      inspectorStyle::warningText());
    }
}

TEST(ExportSection, FollowsTheCanvasShapeAsItChanges) {
    InspectorSession session;
    session.open(documentWithClicks({}));
    ExportSection section(session);
    section.refresh(session.document()->project);
    EXPECT_EQ(section.matchingRows().size(), 5u);
    // No refresh follows this edit: the section has to regroup its rows from the session's change
    // alone. The count goes from five matching rows to two.
    session.editProject([](Project& project) { project.canvas.ratio = AspectRatio::vertical; });
    EXPECT_EQ(names(section.matchingRows()), (QStringList{"App Store Preview", "Reels / TikTok"}));
}

// With no document open all eight presets are matching rows, so this one loop reaches every one of
// them.
TEST(ExportSection, BadgesTheThreeAlphaPresetsAndShowsWholePixelSizes) {
    InspectorSession session;
    ExportSection section(session);
    QStringList badged;
    QStringList sizes;
    for (const PresetButton* row : section.matchingRows()) {
        // A row without a badge returns null here. The plain "ProRes 4444" is expected among the
        // badged ones, so the badge cannot be derived from the word Alpha in a preset's name.
        if (row->badge()) {
            badged << QString::fromStdString(row->preset().name);
            EXPECT_EQ(row->badge()->text(), "ALPHA");
        }
        sizes << row->size()->text();
    }
    EXPECT_EQ(badged, (QStringList{"HEVC + Alpha", "ProRes 4444 + Alpha", "ProRes 4444"}));
    EXPECT_EQ(sizes, (QStringList{"1280×720", "3840×2160", "1080×1920", "1080×1920", "1080×1080", "1920×1080",
                                  "1920×1080", "3840×2160"}));
}

TEST(ExportSection, FoldsTheOtherShapesAwayAtFirst) {
    InspectorSession session;
    session.open(documentWithClicks({}));
    ExportSection section(session);
    present(section, {400, 700});
    section.refresh(session.document()->project);
    const QString note = "These do not match the preview. The recording is fitted, never cropped.";
    // The document opens with a widescreen canvas, which leaves three presets over. That is why
    // the disclosure is shown and front() on the other rows is valid.
    auto* disclosure = button<QToolButton>(&section, "Other shapes");
    ASSERT_TRUE(shown(disclosure, &section));
    EXPECT_FALSE(section.isOtherShapesExpanded());
    EXPECT_FALSE(showsText(&section, note));
    // isVisibleTo asks whether the row would show along with the section, so it detects a fold
    // hidden anywhere between the two.
    EXPECT_FALSE(section.otherRows().front()->isVisibleTo(&section));

    click(disclosure);
    EXPECT_TRUE(section.isOtherShapesExpanded());
    EXPECT_TRUE(showsText(&section, note));
    EXPECT_TRUE(section.otherRows().front()->isVisibleTo(&section));
    // It stays open while the section lives, across changes of the document.
    session.editProject([](Project& project) { project.canvas.ratio = AspectRatio::square; });
    // Turning square moves seven presets into this group, so rows change sides while it is open.
    // The expanded state must survive that regrouping.
    EXPECT_TRUE(section.isOtherShapesExpanded());
    EXPECT_TRUE(showsText(&section, note));
}

TEST(ExportSection, NotesATransparentCanvasOnly) {
    for (const auto& [background, noted] :
         std::vector<std::pair<Background, bool>>{{Background::transparent(), true},
                                                  {Background::solid("#101014"), false},
                                                  {Background::blurredSource(20), false}}) {
        InspectorSession session;
        OstralineDocument document = documentWithClicks({});
        document.project.canvas.background = background;
        session.open(document);
        ExportSection section(session);
        section.refresh(session.document()->project);
        // findChild returns a single match, so this relies on the transparency note being the
        // SymbolLabel it finds. Adding another one to the section could make the test look at the
        // wrong label.
        const auto* note = section.findChild<SymbolLabel*>();
        ASSERT_TRUE(note);
        // The text is the same for every background; only the label's visibility depends on the
        // canvas.
        EXPECT_EQ(note->text(), "Transparent canvas — pick an Alpha export to keep it.");
        EXPECT_EQ(shown(note, &section), noted);
    }
}

TEST(ExportSection, ARowExportsItsPresetAndSaveProjectSaves) {
    InspectorSession session;
    session.open(documentWithClicks({}));
    std::vector<FileRequest> asked;
    // The requests go into a local vector held by reference, and the empty result tells the
    // session that the user cancelled.
    session.setFileChooser([&asked](const FileRequest& request) {
        asked.push_back(request);
        return std::optional<Url>(); // cancelled
    });
    ExportSection section(session);
    present(section, {400, 700});
    section.refresh(session.document()->project);
    // Rows are handed out as const pointers while a click needs a mutable widget, hence the cast.
    // On this widescreen canvas row 1 is YouTube 4K, and at() throws if the row is missing.
    click(const_cast<PresetButton*>(section.matchingRows().at(1)));
    click(button(&section, "Save Project…"));
    // One request per click, in click order; the indexing below needs exactly these two.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].kind, FileRequest::Kind::exportDestination);
    EXPECT_EQ(asked[0].proposedName, "Untitled.mp4");
    EXPECT_EQ(asked[1].kind, FileRequest::Kind::saveProject);
    // The phase stays at editing because an export begins only once a destination has been chosen.
    EXPECT_EQ(session.phase().kind(), EditorSession::Phase::Kind::editing)
        << "a cancelled export starts nothing";
}

} // namespace
} // namespace ostraline::test
