#pragma once
// What the inspector tests share: a session whose document the test sets directly (no movie is
// played), a document with a 1920 × 1080 recording, and the widgets found by their texts.

#include "app/support/AppTestSupport.hpp"
#include "editor/ContinuousSlider.hpp"
#include "session/EditorSession.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>
#include <ostream>

// Readable texts in the failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '{';
    for (const QString& text : texts)
        *out << ' ' << '"' << text.toStdString() << '"';
    *out << " }";
}

namespace ostraline::test {

class InspectorSession : public EditorSession {
public:
    InspectorSession()
        : EditorSession(Options{{"null"}, {}}) {}
    using EditorSession::isRetaking;
    using EditorSession::setDocument;
};

// A document around a recording of `size` lasting `duration`; the movie is never opened.
OstralineDocument inspectorDocument(Size size = {1920, 1080}, double duration = 60);

// A beat from `start` to `end`, generated or not.
ZoomBeat beatAt(double start, double end, bool generated = true);

// The first descendant of `root` of type W whose text is `text`, or none.
template <class W> W* findByText(const QWidget& root, const QString& text) {
    for (W* widget : root.findChildren<W*>())
        if (widget->text() == text) return widget;
    return nullptr;
}

// Whether the widget would be shown with its window (ignores whether the window is shown).
bool isShownIn(const QWidget& widget, const QWidget& root);

// Drags the slider's knob with the mouse from where it stands to `to` (a fraction of the groove,
// 0 the left end) in `steps` moves, then lets go; the values it reported, in order. The slider's
// window must be shown.
std::vector<double> dragSlider(ContinuousSlider& slider, double to, int steps = 10);

// Shows `widget` as a window of `width` points and waits until it is exposed.
bool showWindow(QWidget& widget, int width = 330, int height = 900);

// The texts of the visible labels of `root`, top to bottom.
QStringList visibleLabelTexts(const QWidget& root);

} // namespace ostraline::test
