// Opening and saving projects: the dialogs on the GUI thread, the package read or written on a
// worker so that a long recording does not stop the window from drawing.

#include "session/EditorSession.hpp"

#include <QPointer>

namespace ostraline {

namespace {

QString packageName(const Project& project) {
    return QString::fromStdString(project.name) + QStringLiteral(".") +
           QString::fromUtf8(OstralineDocument::fileExtension.data(),
                             OstralineDocument::fileExtension.size());
}

} // namespace

void EditorSession::open() {
    // One package at a time: a second read or write beside the first could see a package half
    // replaced, and its result would race with the first one's.
    if (isOpening_ || isSaving_) return;
    const auto folder = fileChooser_(FileRequest{FileRequest::Kind::openProject, {}});
    if (!folder) return;
    openPackage(*folder);
}

void EditorSession::openPackage(Url folder) {
    if (isOpening_ || isSaving_) return;
    setOpening(true);
    runTask(openTask(std::move(folder)));
}

QCoro::Task<> EditorSession::openTask(Url folder) {
    const QPointer<EditorSession> alive(this);
    std::optional<OstralineDocument> read;
    std::exception_ptr failure;
    try {
        auto readPackage = [folder] { return OstralineDocument::read(folder); };
        read = co_await onWorker(readPackage);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    if (failure) {
        // The open document, the phase and everything else stay as they were.
        setLastError(describe(failure));
        setOpening(false);
        co_return;
    }
    setDocument(std::move(read));
    setPackageURL(folder);
    rebuildCursor();
    reloadPlayback(true);
    probeAudioTracks();
    loadWaveform();
    setPhase(Phase::editing());
    setOpening(false);
}

void EditorSession::save() {
    if (!document_ || isOpening_ || isSaving_) return;
    // What is written is the document as it is now; edits made while the dialog or the write runs
    // belong to the next save.
    OstralineDocument document = *document_;
    const auto to = fileChooser_(FileRequest{FileRequest::Kind::saveProject, packageName(document.project)});
    if (!to || isOpening_ || isSaving_) return;
    setSaving(true);
    runTask(saveTask(std::move(document), *to));
}

QCoro::Task<> EditorSession::saveTask(OstralineDocument document, Url to) {
    const QPointer<EditorSession> alive(this);
    std::exception_ptr failure;
    try {
        auto writePackage = [document = std::move(document), to] { document.write(to); };
        co_await onWorker(writePackage);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    if (failure)
        setLastError(describe(failure));
    else
        setPackageURL(to);
    setSaving(false);
}

void EditorSession::setOpening(bool on) {
    if (isOpening_ == on) return;
    isOpening_ = on;
    emit isOpeningChanged();
}

void EditorSession::setSaving(bool on) {
    if (isSaving_ == on) return;
    isSaving_ = on;
    emit isSavingChanged();
}

} // namespace ostraline
