#pragma once
// The application's one window: the toolbar at the top, holding the editor toolbar, and below it the
// editor view, which fills the rest. Until an editor view is placed, an empty placeholder stands in
// for it. The menus belong to the application (OstralineApp), which fills the window's menu bar.
// GUI thread.

#include <QMainWindow>
#include <QPointer>

class QToolBar;

namespace ostraline {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 1120;
    static constexpr int minimumHeight = 760;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Places the editor view below the toolbar; the window takes it over. The view it replaces
    // (or the placeholder) is deleted once control returns to the event loop.
    void setEditorView(QWidget* view);
    QWidget* editorView() const;

    // Places the toolbar's content (the editor toolbar) across the toolbar; the window takes it
    // over and deletes the content it replaces once control returns to the event loop.
    void setToolbarContent(QWidget* content);
    QWidget* toolbarContent() const { return toolbarContent_; }
    QToolBar* toolbar() const { return toolbar_; }

signals:
    // The window's content was shown for the first time (queued: it comes once the window is up).
    void firstShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QToolBar* toolbar_ = nullptr;
    QPointer<QWidget> toolbarContent_;
    QAction* toolbarContentAction_ = nullptr;
    bool shown_ = false;
};

} // namespace ostraline
