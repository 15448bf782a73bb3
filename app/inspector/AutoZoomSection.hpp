#pragma once
// "Auto-zoom": the style of the automatic zooms, the way into the list of every zoom (with their
// number), and running the zoom director again. Style and regeneration are session operations; the
// section writes nothing itself.
//
// GUI thread.

#include "inspector/InspectorSection.hpp"

#include <functional>

class QLabel;
class QPushButton;

namespace ostraline {

class EditorSession;
class SegmentedPicker;

class AutoZoomSection : public InspectorSection {
    Q_OBJECT
public:
    // `showZooms` opens the zoom list in place of the page's sections.
    AutoZoomSection(EditorSession& session, std::function<void()> showZooms, QWidget* parent = nullptr);

    void refresh(const Project& project) override;

    SegmentedPicker* stylePicker() const { return style_; }
    QLabel* styleNote() const { return styleNote_; }
    QPushButton* zoomsButton() const { return zooms_; }
    QLabel* zoomCount() const { return count_; }
    QPushButton* regenerateButton() const { return regenerate_; }

private:
    EditorSession& session_;
    SegmentedPicker* style_;
    QLabel* styleNote_;
    QPushButton* zooms_;
    QLabel* count_;
    QPushButton* regenerate_;
};

} // namespace ostraline
