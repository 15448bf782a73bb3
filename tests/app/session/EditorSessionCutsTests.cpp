// Manual cuts through the session: the marks, on the output time line, become stretches of source
// time; what a refusal leaves; the sorted list the cut controls show.

#include "app/support/AppTestSupport.hpp"
#include "session/EditorSession.hpp"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace ostraline::test {
namespace {

// The cut tests' session. It exposes setDocument(), so a test can put a document in place
// directly, and settle(), which waits for the background work that adopting or cutting starts.
class TestSession : public EditorSession {
public:
    TestSession()
        : EditorSession(Options{{"null"}, {}}) {}
    using EditorSession::setDocument;

    // Returns false when work is still running after 60 seconds, so callers assert on it and do
    // not go on to check a half-loaded session.
    bool settle() { return tasks().waitForIdle(60s); }
};

// A Span without its id: a cut made by the session gets an id no test can predict. The defaulted
// comparison is exact, so mapped times are checked with a tolerance instead.
struct Stretch {
    double start;
    double end;
    friend bool operator==(const Stretch&, const Stretch&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Stretch; a mismatch then prints as times.
void PrintTo(const Stretch& s, std::ostream* os) {
    *os << s.start << "–" << s.end;
}

// Keeps the order of the spans, which the list test relies on.
std::vector<Stretch> stretches(const std::vector<Span>& spans) {
    std::vector<Stretch> out;
    for (const auto& span : spans)
        out.push_back({span.start, span.end});
    return out;
}

TEST(EditorSessionCuts, TheMarksBecomeOneCutInSourceTimeOrNothingAtAll) {
    TempDir dir;
    const auto movie = dir / "take.mov";
    ASSERT_TRUE(makeMovie(movie, {.seconds = 10, .fps = 5}));

    struct Case {
        const char* name;
        std::vector<Stretch> stored;    // manual cuts already there
        std::optional<Stretch> silence; // a detected silence, trimmed
        // The two marks are output time, while the stored, silence and added stretches are source
        // time.
        std::optional<double> in;
        std::optional<double> out;
        std::optional<Stretch> added; // none: refused, the marks stay
    };
    // With source 2–4 removed, output 3 lies one second past the join and maps to source 5, and
    // output 6 to 8. A mark right on the join, output 2, maps to source 2, so that cut swallows
    // the stored one. The least length is measured in source time: 2.98 and 3.02 are 0.04 s apart
    // but span 1.04 s of source, and are accepted.
    const Case cases[] = {
        {"in before out", {}, {}, 2.0, 5.0, Stretch{2.0, 5.0}},
        {"out before in", {}, {}, 5.0, 2.0, Stretch{2.0, 5.0}},
        {"after an earlier cut", {{2.0, 4.0}}, {}, 3.0, 6.0, Stretch{5.0, 8.0}},
        {"a mark on a cut point takes the stretch before it", {{2.0, 4.0}}, {}, 2.0, 3.0, Stretch{2.0, 5.0}},
        {"after a trimmed silence", {}, Stretch{1.0, 2.0}, 1.0, 3.0, Stretch{1.0, 4.0}},
        {"a mark past the end", {}, {}, 5.0, 20.0, Stretch{5.0, 10.0}},
        {"a mark past the end before a trailing cut", {{8.0, 10.0}}, {}, 20.0, 5.0, Stretch{5.0, 8.0}},
        {"0.06 s apart", {}, {}, 2.0, 2.06, Stretch{2.0, 2.06}},
        {"0.05 s apart", {}, {}, 2.0, 2.05, std::nullopt},
        {"0.04 s apart across a cut: 1.04 s of source", {{3.0, 4.0}}, {}, 2.98, 3.02, Stretch{2.98, 4.02}},
        {"both marks on one point", {}, {}, 4.0, 4.0, std::nullopt},
        {"both marks past the end", {}, {}, 11.0, 15.0, std::nullopt},
        {"only the in mark", {}, {}, 2.0, std::nullopt, std::nullopt},
        {"only the out mark", {}, {}, std::nullopt, 5.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSession session;
        auto document = documentFor(movie, 10.0);
        for (const auto& s : c.stored)
            document.project.manualCuts.push_back(Span(Uuid(), s.start, s.end));
        // A silence is removed through the trim map and not through manualCuts, so it shifts the
        // marks but must not appear among the stored cuts compared below.
        if (c.silence) {
            document.project.audio.silence.isEnabled = true;
            document.project.trim = TimeMap({{c.silence->start, c.silence->end}}, 10.0);
        }
        session.adoptDocument(std::move(document));
        ASSERT_TRUE(session.settle());
        session.setSelectionStart(c.in);
        session.setSelectionEnd(c.out);
        // Created after loading and after the marks are set, so the counts belong to
        // cutSelection() alone.
        QSignalSpy documentChanges(&session, &EditorSession::documentChanged);
        QSignalSpy cursorChanges(&session, &EditorSession::cursorSamplerChanged);

        session.cutSelection();
        // What observers see at once, before the reload and the waveform come back.
        std::vector<Stretch> expected = c.stored;
        // A new cut goes to the end of the list and is not merged, even where it overlaps a stored
        // one.
        if (c.added) expected.push_back(*c.added);
        const auto stored = stretches(session.document()->project.manualCuts);
        ASSERT_EQ(stored.size(), expected.size());
        for (std::size_t i = 0; i < stored.size(); ++i) {
            EXPECT_NEAR(stored[i].start, expected[i].start, 1e-9);
            EXPECT_NEAR(stored[i].end, expected[i].end, 1e-9);
        }
        EXPECT_EQ(documentChanges.count(), c.added ? 1 : 0);
        EXPECT_EQ(cursorChanges.count(), c.added ? 1 : 0);
        // An accepted cut clears both marks; a refused one leaves both as they were, an unset one
        // included.
        EXPECT_EQ(session.selectionStart(), c.added ? std::nullopt : c.in);
        EXPECT_EQ(session.selectionEnd(), c.added ? std::nullopt : c.out);

        // Stored 2–4 plus added 2–5 leaves 10 - 3 = 7 seconds, not 5.
        ASSERT_TRUE(session.settle());
        // The reload plays the new output: the recording less every removed second, counted once.
        EXPECT_NEAR(session.playback()->duration(),
                    session.document()->project.effectiveTrim().outputDuration(), 1e-9);
    }
}

TEST(EditorSessionCuts, TheListIsSortedByStartAndEmptyWithoutADocument) {
    TempDir dir;
    const auto movie = dir / "take.mov";
    ASSERT_TRUE(makeMovie(movie, {.seconds = 20, .fps = 2}));
    TestSession session;
    EXPECT_TRUE(session.manualCuts().empty());
    session.setSelectionStart(1.0);
    session.setSelectionEnd(3.0);
    QSignalSpy documentChanges(&session, &EditorSession::documentChanged);
    // Without a document the cut is refused like any other: no signal, and the marks stay.
    session.cutSelection();
    EXPECT_EQ(documentChanges.count(), 0);
    EXPECT_EQ(session.selectionStart(), 1.0);

    session.setDocument(documentFor(movie, 20.0));
    // Sets both marks each time, because the cut before has cleared them. The times are output
    // time after all the cuts made so far.
    const auto cut = [&](double in, double out) {
        session.setSelectionStart(in);
        session.setSelectionEnd(out);
        session.cutSelection();
    };
    cut(10.0, 12.0);
    cut(3.0, 4.0);
    // Output 8–10 lies across the first cut: source 9–13.
    cut(8.0, 10.0);
    // The document keeps the order of adding and the overlapping cuts; only the session's
    // manualCuts() sorts.
    EXPECT_EQ(stretches(session.document()->project.manualCuts),
              (std::vector<Stretch>{{10.0, 12.0}, {3.0, 4.0}, {9.0, 13.0}}));
    EXPECT_EQ(stretches(session.manualCuts()), (std::vector<Stretch>{{3.0, 4.0}, {9.0, 13.0}, {10.0, 12.0}}));

    // Equal starts keep the order in which they were added.
    const Uuid first;
    const Uuid second;
    // Of the two cuts starting at 1.0 the longer is put first, so breaking the tie by end time
    // would swap them and fail.
    session.editProject([&](Project& project) {
        project.manualCuts = {Span(Uuid(), 5.0, 6.0), Span(second, 1.0, 3.0), Span(first, 1.0, 2.0)};
    });
    const auto sorted = session.manualCuts();
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].id, second);
    EXPECT_EQ(sorted[1].id, first);
    ASSERT_TRUE(session.settle());
}

TEST(EditorSessionCuts, ClearingTellsOnlyTheMarksThatHeldAValue) {
    TestSession session;
    QSignalSpy starts(&session, &EditorSession::selectionStartChanged);
    QSignalSpy ends(&session, &EditorSession::selectionEndChanged);
    session.setSelectionStart(2.0);
    session.clearSelection();
    EXPECT_FALSE(session.selectionStart());
    EXPECT_FALSE(session.selectionEnd());
    // Setting is one change and clearing the other. The out mark never held a value, so it stays
    // silent.
    EXPECT_EQ(starts.count(), 2);
    EXPECT_EQ(ends.count(), 0);
    session.clearSelection();
    EXPECT_EQ(starts.count(), 2);
}

} // namespace
} // namespace ostraline::test
