#pragma once
// What the inspector's tests share: a session whose reloads are counted instead of run, its
// protected flags open, speech model folders holding the languages a test names, and finders of a
// section's controls by the text the user reads.

#include "app/support/AppTestSupport.hpp"
#include "session/EditorSession.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QString>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Qt's texts in GoogleTest's messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace ostraline::test {

// Stands in for the reload's wait: counts the reload and stops it there, so no mix is rendered
// and nothing is loaded.
inline QCoro::Task<bool> countReload(int* reloads) {
    ++*reloads;
    co_return false;
}

class InspectorSession : public EditorSession {
public:
    // `speechModels`: the folder of installed speech models (empty: the system's).
    explicit InspectorSession(std::filesystem::path speechModels = {})
        : EditorSession(Options{{"null"}, {}, std::move(speechModels)}) {
        int* reloads = &reloads_;
        setDelay([reloads](std::chrono::milliseconds, CancellationToken) { return countReload(reloads); });
    }
    using EditorSession::setAnalysingSilence;
    using EditorSession::setAudioTrackCount;
    using EditorSession::setRenderingAudioPreview;
    using EditorSession::setTranscribing;

    // Reloads asked for that would render a mix (the project's audio needs processing).
    int reloads() const { return reloads_; }
    // Opens the document as a finished recording would, waits for its refresh steps, then sets the
    // movie's track count (the movies of these tests need not exist).
    void open(OstralineDocument document, std::optional<int> audioTracks = 2) {
        adoptDocument(std::move(document));
        EXPECT_TRUE(tasks().waitForIdle(30s));
        setAudioTrackCount(audioTracks);
        reloads_ = 0;
    }

private:
    int reloads_ = 0;
};

// A folder of speech models, one complete (if empty) model per identifier: what the session lists
// as installed languages.
inline std::filesystem::path speechModels(const std::filesystem::path& root,
                                          const std::vector<std::string>& ids) {
    std::filesystem::create_directories(root);
    for (const std::string& id : ids) {
        const auto model = root / id;
        std::filesystem::create_directories(model / id);
        std::ofstream(model / id / "mdef") << "";
        std::ofstream(model / (id + ".lm.bin")) << "";
        std::ofstream(model / ("cmudict-" + id + ".dict")) << "";
    }
    return root;
}

// A document around a movie that need not exist, with a click at each of `clicks` times.
inline OstralineDocument documentWithClicks(std::vector<double> clicks, double duration = 20) {
    std::vector<InputEvent> events;
    for (const double t : clicks) {
        events.push_back({t, InputEvent::Kind::down, {10, 10}});
        events.push_back({t + 0.05, InputEvent::Kind::up, {10, 10}});
    }
    return documentFor("/nonexistent/take.mov", duration, std::move(events));
}

// The field of the form row labelled `label` under `root`, as T (null when none).
template <class T> T* field(const QWidget* root, const QString& label) {
    for (QFormLayout* form : root->findChildren<QFormLayout*>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* title = form->itemAt(row, QFormLayout::LabelRole);
            QLayoutItem* value = form->itemAt(row, QFormLayout::FieldRole);
            auto* text = title ? qobject_cast<QLabel*>(title->widget()) : nullptr;
            if (text && text->text() == label && value) return qobject_cast<T*>(value->widget());
        }
    }
    return nullptr;
}

// The button showing `text` under `root` (null when none).
template <class T = QAbstractButton> T* button(const QWidget* root, const QString& text) {
    for (T* candidate : root->findChildren<T*>())
        if (candidate->text() == text) return candidate;
    return nullptr;
}

// Whether a label showing `text` is under `root` and would be shown with it.
inline bool showsText(const QWidget* root, const QString& text) {
    for (QLabel* candidate : root->findChildren<QLabel*>())
        if (candidate->text() == text && candidate->isVisibleTo(root)) return true;
    return false;
}

// Shows the widget as a window of its own, laid out, so that clicks land where its controls are.
inline void present(QWidget& widget, QSize size = {400, 1500}) {
    widget.resize(size);
    widget.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
}

// Clicks the button as the user would: a check box on its box (its wide row is not all clickable).
inline void click(QAbstractButton* button) {
    ASSERT_TRUE(button);
    const QPoint at =
        qobject_cast<QCheckBox*>(button) ? QPoint(6, button->height() / 2) : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, {}, at);
}

inline bool shown(const QWidget* widget, const QWidget* root) {
    return widget && widget->isVisibleTo(root);
}

} // namespace ostraline::test
