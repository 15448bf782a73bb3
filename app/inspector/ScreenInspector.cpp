/*
 * Holds a stack with a scrolling form of sections and, while it is open, a zoom list. The
 * session's signals lead to refreshFromSession(), which passes the open document's project to
 * refresh(); that keeps a copy and hands it to the sections in page order. setShowingZooms()
 * creates the zoom list on opening and discards it on closing, while the form stays alive and goes
 * on being refreshed.
 */
#include "inspector/ScreenInspector.hpp"

#include "editor/ZoomEditor.hpp"
#include "inspector/AutoZoomSection.hpp"
#include "inspector/BackgroundSection.hpp"
#include "inspector/CursorSection.hpp"
#include "inspector/CutControls.hpp"
#include "inspector/DeviceSection.hpp"
#include "inspector/ExportSection.hpp"
#include "inspector/FormatSection.hpp"
#include "inspector/InspectorSection.hpp"
#include "inspector/PerspectiveSection.hpp"
#include "inspector/RecordingSection.hpp"
#include "inspector/SelectedZoomSection.hpp"
#include "session/EditorSession.hpp"

#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ostraline {

ScreenInspector::ScreenInspector(EditorSession& session, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , stack_(new QStackedWidget(this))
    , form_(new QScrollArea(stack_)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);

    auto* content = new QWidget(form_);
    list_ = new QVBoxLayout(content);
    list_->setContentsMargins(6, 10, 6, 10);
    list_->setSpacing(12);
    form_->setWidget(content);
    form_->setWidgetResizable(true);
    form_->setFrameShape(QFrame::NoFrame);
    form_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stack_->addWidget(form_);

    // The sections, top to bottom.
    addSection(new FormatSection(session_));
    addSection(new RecordingSection(session_));
    addSection(new CutControls(session_));
    addSection(new AutoZoomSection(session_, [this] { setShowingZooms(true); }));
    // Selected zoom: on the page only while a beat of the project is selected.
    addSection(new SelectedZoomSection(session_));
    addSection(new DeviceSection(session_));
    addSection(new PerspectiveSection(session_));
    addSection(new CursorSection(session_));
    addSection(new BackgroundSection(session_));
    addSection(new ExportSection(session_));
    // Takes up the spare height, so the sections stay together at the top of a tall page.
    list_->addStretch(1);

    connect(&session_, &EditorSession::documentChanged, this, &ScreenInspector::refreshFromSession);
    // SelectedZoomSection reads the selection from the session in its refresh(), so a new
    // selection needs a refresh even when the project is unchanged.
    connect(&session_, &EditorSession::selectedBeatChanged, this, &ScreenInspector::refreshFromSession);
    refreshFromSession();
}

void ScreenInspector::addSection(InspectorSection* section) {
    // The form's content widget becomes the owner and deletes the section with the page; sections_
    // holds plain pointers.
    section->setParent(list_->parentWidget());
    list_->addWidget(section);
    sections_.push_back(section);
}

InspectorSection* ScreenInspector::section(const QString& title) const {
    for (InspectorSection* section : sections_)
        if (section->title() == title) return section;
    return nullptr;
}

void ScreenInspector::refreshFromSession() {
    // With no document open the page keeps what it last showed.
    if (const auto& document = session_.document()) refresh(document->project);
}

void ScreenInspector::refresh(const Project& project) {
    project_ = project;
    for (InspectorSection* section : sections_)
        section->refresh(*project_);
}

void ScreenInspector::setShowingZooms(bool showing) {
    // Both branches rely on a real change: opening twice would leave the first list behind in the
    // stack, and closing twice would use a null zoomList_.
    if (showing == showingZooms_) return;
    showingZooms_ = showing;
    if (showing) {
        zoomList_ = new ZoomEditor(
            session_, [this] { setShowingZooms(false); }, stack_);
        stack_->addWidget(zoomList_);
        stack_->setCurrentWidget(zoomList_);
    } else {
        stack_->setCurrentWidget(form_);
        // removeWidget() only takes the list out of the stack; deleting it is a separate step.
        stack_->removeWidget(zoomList_);
        // Its back button may be the sender of this call.
        zoomList_->deleteLater();
        // Cleared at once, though the deletion is still pending, so zoomList() does not hand out a
        // list that is about to go.
        zoomList_ = nullptr;
    }
}

} // namespace ostraline
