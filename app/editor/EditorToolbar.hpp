#pragma once
// The content of the window's toolbar, the road from recording to export in three groups: "Record"
// (or "Stop" while recording) at the leading edge, play/pause in the centre, and the "Export" menu of
// every preset and "Save" at the trailing edge; the last two groups only while a document is open.
// Every control calls the session or its playback engine; the toolbar keeps no state and binds no
// keys (the shortcuts in the tooltips belong to the menu commands and the transport bar).
//
// GUI thread.

#include <QString>
#include <QWidget>

class QMenu;
class QToolButton;

namespace ostraline {

class EditorSession;
struct ExportPreset;

class EditorToolbar : public QWidget {
    Q_OBJECT
public:
    // `session` must outlive the toolbar.
    explicit EditorToolbar(EditorSession& session, QWidget* parent = nullptr);

    // The Export menu's item for a preset: its name, and " (Alpha)" when it keeps transparency.
    static QString exportItemText(const ExportPreset& preset);

    QToolButton* recordButton() const { return record_; }
    QToolButton* stopButton() const { return stop_; }
    QToolButton* playButton() const { return play_; }
    QToolButton* exportButton() const { return export_; }
    QMenu* exportMenu() const { return exportMenu_; }
    QToolButton* saveButton() const { return save_; }

private:
    void refresh();
    void refreshPlaying();

    EditorSession& session_;
    QToolButton* record_;
    QToolButton* stop_;
    QToolButton* play_;
    QToolButton* export_;
    QMenu* exportMenu_;
    QToolButton* save_;
};

} // namespace ostraline
