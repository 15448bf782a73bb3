/*
 * Builds the audio page as one scrolling column and keeps it in step with the session. The
 * constructor adds the sections, then subscribes to document changes and pulls the current state
 * once. After that each change runs through refreshFromSession to refresh, which stores a copy of
 * the project and hands that copy to every section in the order they were added.
 */
#include "inspector/AudioInspector.hpp"

#include "inspector/CaptionControls.hpp"
#include "inspector/ClicksSection.hpp"
#include "inspector/MixSection.hpp"
#include "inspector/MusicSection.hpp"
#include "inspector/PreviewMixFooter.hpp"
#include "inspector/SourcesSection.hpp"
#include "inspector/TrimSilenceSection.hpp"
#include "inspector/VoiceSection.hpp"
#include "session/EditorSession.hpp"

#include <QScrollArea>
#include <QVBoxLayout>

namespace ostraline {

AudioInspector::AudioInspector(EditorSession& session, QWidget* parent)
    : QWidget(parent)
    , session_(session) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll);
    auto* content = new QWidget(scroll);
    list_ = new QVBoxLayout(content);
    list_->setContentsMargins(6, 10, 6, 10);
    list_->setSpacing(12);
    scroll->setWidget(content);

    addSection(new SourcesSection(session_));
    addSection(new VoiceSection(session_));
    addSection(new MixSection(session_));
    addSection(new ClicksSection(session_));
    addSection(new MusicSection(session_));
    addSection(new TrimSilenceSection(session_));
    addSection(new CaptionControls(session_));
    addSection(new PreviewMixFooter(session_));
    list_->addStretch(1);

    connect(&session_, &EditorSession::documentChanged, this, &AudioInspector::refreshFromSession);
    refreshFromSession();
}

void AudioInspector::addSection(InspectorSection* section) {
    // The section is created without a parent; the widget that carries the list layout takes it
    // over here and deletes it with the page.
    section->setParent(list_->parentWidget());
    list_->addWidget(section);
    sections_.push_back(section);
}

void AudioInspector::refreshFromSession() {
    // With no open document the page keeps showing the last project.
    if (const auto& document = session_.document()) refresh(document->project);
}

void AudioInspector::refresh(const Project& project) {
    // Stored before the loop, so project() already returns the new project while the sections
    // refresh.
    project_ = project;
    for (InspectorSection* section : sections_)
        section->refresh(*project_);
}

} // namespace ostraline
