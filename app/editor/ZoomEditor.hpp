#pragma once
// The zoom list page of the side panel: a header (back to the screen page, the number of zooms, "Add
// Here" at the playhead, "Regenerate"), every zoom beat of the stored project in start order as one
// row each, or an empty state without beats, and a footer on what orange means. The selection is the
// session's selected beat, shared with the rail and the inspector. It shows the stored project of the
// session's document (source time) and follows the document and the selection itself; rows are kept
// by the beat's id, so a row whose button is being handled is never the one rebuilt.
//
// Rows are built as they are scrolled to: the first batch at once, the next whenever the list comes
// near the end of the rows built so far (and always as far as the selected beat), so a long track
// does not build every row at once.
//
// GUI thread.

#include "model/Project.hpp"
#include "model/Uuid.hpp"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace ostraline {

class EditorSession;
class ZoomRow;

class ZoomEditor : public QWidget {
    Q_OBJECT
public:
    // `session` must outlive the page; `onBack` leaves it.
    ZoomEditor(EditorSession& session, std::function<void()> onBack, QWidget* parent = nullptr);

    // Shows `project`; writes nothing. The page calls it itself when the document or the selection
    // changes.
    void refresh(const Project& project);
    const std::optional<Project>& project() const { return project_; }

    // Rows built at a time.
    static constexpr int rowBatch = 40;

    // "3 zooms" (always this plural).
    static QString countText(int count);

    QToolButton* backButton() const { return back_; }
    QLabel* countLabel() const { return count_; }
    QPushButton* addHereButton() const { return addHere_; }
    QPushButton* regenerateButton() const { return regenerate_; }
    // The empty state, shown without beats, with its two buttons.
    QWidget* emptyState() const { return empty_; }
    QPushButton* addZoomButton() const { return addZoom_; }
    QPushButton* emptyRegenerateButton() const { return emptyRegenerate_; }
    QScrollArea* list() const { return scroll_; }
    QLabel* footerLabel() const { return footer_; }
    // The rows built so far, top to bottom: the first beats in start order.
    const std::vector<ZoomRow*>& rows() const { return rows_; }
    ZoomRow* row(const Uuid& id) const;

private:
    void refreshFromSession();
    void addAtPlayhead();
    // Builds the next batch of rows once the list is scrolled near the end of those built.
    void buildMoreIfNear();

    EditorSession& session_;
    std::function<void()> onBack_;
    std::optional<Project> project_;
    QToolButton* back_;
    QLabel* count_;
    QPushButton* addHere_;
    QPushButton* regenerate_;
    QStackedWidget* body_;
    QWidget* empty_;
    QPushButton* addZoom_;
    QPushButton* emptyRegenerate_;
    QScrollArea* scroll_;
    QWidget* rowsHolder_;
    QVBoxLayout* rowsLayout_;
    std::vector<ZoomRow*> rows_;
    std::size_t wanted_ = rowBatch;
    QLabel* footer_;
};

} // namespace ostraline
