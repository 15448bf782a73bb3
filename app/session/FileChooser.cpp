/*
 * Runs the file dialog a request asks for and turns the answer into a Url, or none on cancel.
 * fileDialogChooser() looks up the folder remembered for the request's kind, sets up one dialog,
 * passes it to runDialog() and then stores the folder around the choice for next time. Projects
 * are folders, so they go through PackageDialog, which keeps a picked package aside; runDialog()
 * looks there before asking Qt for the selection. The other kinds use a plain QFileDialog.
 */
#include "session/FileChooser.hpp"

#include "model/OstralineDocument.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <map>

namespace ostraline {

namespace {

const QString packageSuffix =
    QStringLiteral(".") +
    QString::fromUtf8(OstralineDocument::fileExtension.data(), OstralineDocument::fileExtension.size());

// Judges by name alone, not by contents, and case counts. The name must be longer than the suffix:
// "Take.ostraline" passes, a folder called just ".ostraline" does not.
bool isPackageFolder(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() && info.fileName().size() > packageSuffix.size() &&
           info.fileName().endsWith(packageSuffix);
}

// Where each kind of dialog ended last, for this run of the program.
QString& lastFolder(FileRequest::Kind kind) {
    static std::map<FileRequest::Kind, QString> folders;
    QString& folder = folders[kind];
    // The first use of a kind, or a folder deleted since, falls back to home.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    return folder;
}

// Qt's file dialog with project packages as single items. Its own Save would step into a folder,
// and a click on a folder leaves the name field as it was; a package is picked instead (asking
// before one is replaced), whether it is chosen, clicked and saved, or double-clicked.
class PackageDialog : public QFileDialog {
public:
    PackageDialog(QWidget* parent, bool saving)
        : QFileDialog(parent) {
        // watchPackages() looks up a child widget by name, which exists only in Qt's own widget
        // dialog, not in a native one.
        setOption(QFileDialog::DontUseNativeDialog);
        setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::Directory);
        if (!saving) setOption(QFileDialog::ShowDirsOnly);
        setNameFilter(QStringLiteral("*") + packageSuffix);
    }

    // Call once the starting folder is set: from then on, stepping into a package picks it.
    void watchPackages() {
        connect(this, &QFileDialog::directoryEntered, this, [this](const QString& folder) {
            if (isPackageFolder(folder)) pick(folder, true);
        });
        if (acceptMode() != QFileDialog::AcceptSave) return;
        connect(this, &QFileDialog::currentChanged, this, [this](const QString& path) {
            auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // A name being typed keeps the focus and is left alone. Otherwise clicking
            // Take.ostraline fills the field, so that Save reaches accept() with that package
            // selected.
            if (name && !name->hasFocus() && isPackageFolder(path)) name->setText(QFileInfo(path).fileName());
        });
    }

    std::optional<QString> picked() const { return picked_; }

    void accept() override {
        const QStringList files = selectedFiles();
        // Handled before the base class, which would step into the folder when saving. Anything
        // else, such as a new name, takes Qt's usual path.
        if (files.size() == 1 && isPackageFolder(files.front())) {
            pick(files.front(), false);
            return;
        }
        QFileDialog::accept();
    }

private:
    // `entered` tells that the dialog has already moved into the package, as after a double-click.
    // Opening picks at once; saving needs a Yes first.
    void pick(const QString& package, bool entered) {
        if (acceptMode() == QFileDialog::AcceptSave) {
            // Qt's own question for a file that exists, in its own translation.
            const QString question =
                QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                    .arg(QFileInfo(package).fileName());
            if (QMessageBox::warning(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) != QMessageBox::Yes) {
                // Back out to the folder holding the package, so that a refused replacement does
                // not leave the user browsing inside it.
                if (entered) setDirectory(QFileInfo(package).absolutePath());
                return;
            }
        }
        picked_ = package;
        // Skips QFileDialog::accept(), which would examine the selection again instead of just
        // closing.
        QDialog::accept();
    }

    std::optional<QString> picked_;
};

std::optional<QString> runDialog(QFileDialog& dialog, PackageDialog* packages) {
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // Comes first because after a double-click the dialog stands inside the package, and its
    // selection need not name it.
    if (packages && packages->picked()) return packages->picked();
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
    return files.front();
}

} // namespace

QStringList nameFilters(FileRequest::Kind kind) {
    switch (kind) {
    case FileRequest::Kind::music:
        return {QStringLiteral(
            "Audio files (*.mp3 *.m4a *.aac *.wav *.aif *.aiff *.aifc *.flac *.ogg *.oga *.opus *.caf)")};
    case FileRequest::Kind::movie:
        return {QStringLiteral("Movies (*.mov *.mp4 *.m4v *.qt *.mkv *.webm *.avi)")};
    default:
        return {};
    }
}

std::optional<Url> fileDialogChooser(const FileRequest& request) {
    QWidget* parent = QApplication::activeWindow();
    // The reference stays valid while the dialog runs its event loop, since std::map never moves
    // its elements.
    QString& folder = lastFolder(request.kind);
    std::optional<QString> chosen;
    switch (request.kind) {
    case FileRequest::Kind::openProject:
    case FileRequest::Kind::saveProject: {
        const bool saving = request.kind == FileRequest::Kind::saveProject;
        PackageDialog dialog(parent, saving);
        dialog.setDirectory(folder);
        if (saving) dialog.selectFile(request.proposedName);
        dialog.watchPackages();
        chosen = runDialog(dialog, &dialog);
        break;
    }
    case FileRequest::Kind::music:
    case FileRequest::Kind::movie: {
        QFileDialog dialog(parent);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(nameFilters(request.kind));
        dialog.setDirectory(folder);
        chosen = runDialog(dialog, nullptr);
        break;
    }
    case FileRequest::Kind::exportDestination: {
        QFileDialog dialog(parent);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDirectory(folder);
        dialog.selectFile(request.proposedName);
        // A plain QFileDialog asks by itself before an existing file is replaced.
        chosen = runDialog(dialog, nullptr);
        break;
    }
    }
    if (!chosen) return std::nullopt;
    // The parent is remembered, even for a package: after /home/a/Take.ostraline the next dialog
    // starts in /home/a. A cancelled dialog leaves the memory unchanged.
    folder = QFileInfo(*chosen).absolutePath();
    return Url::fromFilePath(std::filesystem::path(QFile::encodeName(*chosen).toStdString()));
}

} // namespace ostraline
