#pragma once
// The file dialogs of the session's operations: what the session asks for, and the function that
// answers it (a location, or none when the user cancelled). The session holds one; the real one,
// fileDialogChooser(), opens Qt's file dialog modally over the active window; tests hand the session
// a function that answers at once.
//
// GUI thread.

#include "model/Url.hpp"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace ostraline {

struct FileRequest {
    enum class Kind {
        // An existing project package to open: a folder, normally one ending ".ostraline".
        openProject,
        // Where a project package is written: a new name, or an existing package to replace.
        saveProject,
        // The movie file an export writes.
        exportDestination,
        // An existing sound file for the music bed.
        music,
        // An existing movie file to put under the edit in place of the recording.
        movie,
    };

    Kind kind;
    // Save dialogs: what the name field starts with ("Untitled.ostraline").
    QString proposedName;
};

using FileChooser = std::function<std::optional<Url>(const FileRequest&)>;

// Qt's own file dialog (the same on every desktop), window-modal over the active window, starting in
// the folder the same kind of dialog last ended in (else the home folder). A project package is one
// item in it: choosing it, or double-clicking it, picks the package instead of stepping inside;
// replacing one asks first. Music and movies are existing files matching the kind's name filter.
std::optional<Url> fileDialogChooser(const FileRequest& request);

// The name filters of the dialogs that open an existing file of one kind (music, movie).
QStringList nameFilters(FileRequest::Kind kind);

} // namespace ostraline
