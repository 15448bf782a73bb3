// Manual cuts: the two marks on the output time line become one stored stretch of source time.

#include "session/EditorSession.hpp"

#include <algorithm>
#include <cmath>

namespace ostraline {

namespace {

// Shorter selections are taken for a slip of the hand and refused.
constexpr double shortestCut = 0.05;

} // namespace

std::vector<Span> EditorSession::manualCuts() const {
    if (!document_) return {};
    std::vector<Span> cuts = document_->project.manualCuts;
    std::stable_sort(cuts.begin(), cuts.end(),
                     [](const Span& a, const Span& b) { return a.start < b.start; });
    return cuts;
}

void EditorSession::cutSelection() {
    if (!document_ || !selectionStart_ || !selectionEnd_) return;
    const double a = *selectionStart_;
    const double b = *selectionEnd_;
    // The marks are where the playhead was, after every earlier cut: map them back through them.
    const TimeMap trim = document_->project.effectiveTrim();
    const double s = trim.sourceTimeForOutput(std::min(a, b));
    const double e = trim.sourceTimeForOutput(std::max(a, b));
    if (!(e - s > shortestCut)) return;

    editProject([&](Project& project) { project.manualCuts.push_back(Span(Uuid(), s, e)); });
    clearSelection();
    rebuildCursor();
    reloadPlayback(true);
    loadWaveform();
}

void EditorSession::clearSelection() {
    setSelectionStart(std::nullopt);
    setSelectionEnd(std::nullopt);
}

} // namespace ostraline
