/*
 * Builds the window around a placeholder, then lets the application swap in the editor view and
 * the toolbar content. Both swaps defer the deletion of the old widget, so one may be triggered
 * from inside that widget. The first show that the program itself causes queues a one-time signal.
 */
#include "shell/MainWindow.hpp"

#include <QShowEvent>
#include <QTimer>
#include <QToolBar>

namespace ostraline {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Ostraline"));
    setMinimumSize(minimumWidth, minimumHeight);
    resize(minimumWidth, minimumHeight);
    setContextMenuPolicy(Qt::NoContextMenu); // the toolbar stays: no menu to hide it

    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("toolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->toggleViewAction()->setEnabled(false);
    addToolBar(Qt::TopToolBarArea, toolbar_);

    auto* placeholder = new QWidget(this);
    placeholder->setObjectName(QStringLiteral("editorPlaceholder"));
    setCentralWidget(placeholder);
}

MainWindow::~MainWindow() = default;

void MainWindow::setEditorView(QWidget* view) {
    if (QWidget* previous = takeCentralWidget()) previous->deleteLater();
    setCentralWidget(view);
}

QWidget* MainWindow::editorView() const {
    return centralWidget();
}

void MainWindow::setToolbarContent(QWidget* content) {
    if (toolbarContentAction_) {
        // Takes the old content off the toolbar; the widget itself is deleted below, unless the
        // QPointer says it is already gone.
        toolbar_->removeAction(toolbarContentAction_);
        toolbarContentAction_ = nullptr;
    }
    if (toolbarContent_) toolbarContent_->deleteLater();
    toolbarContent_ = content;
    if (content) {
        content->setSizePolicy(QSizePolicy::Expanding, content->sizePolicy().verticalPolicy());
        toolbarContentAction_ = toolbar_->addWidget(content);
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored.
    if (shown_ || event->spontaneous()) return;
    shown_ = true;
    QTimer::singleShot(0, this, &MainWindow::firstShown);
}

} // namespace ostraline
