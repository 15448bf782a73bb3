/*
 * Passes programs and URLs to Qt's desktop helpers and returns their answer.
 */
#include "shell/DesktopLauncher.hpp"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace ostraline {

bool SystemDesktopLauncher::startProgram(const QString& program, const QStringList& arguments) {
    const QString path = QStandardPaths::findExecutable(program);
    // An empty path means no executable was found, so nothing is started.
    if (path.isEmpty()) return false;
    return QProcess::startDetached(path, arguments);
}

bool SystemDesktopLauncher::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

} // namespace ostraline
