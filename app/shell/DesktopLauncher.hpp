#pragma once
// How the application hands something to the desktop: a program started with a fixed argument
// list (never through a shell) or a URL opened by the desktop's handler. Both return whether the
// desktop took it. The application uses SystemDesktopLauncher; tests record what would be opened.
// GUI thread.

#include <QString>
#include <QStringList>
#include <QUrl>

namespace ostraline {

class DesktopLauncher {
public:
    virtual ~DesktopLauncher() = default;
    virtual bool startProgram(const QString& program, const QStringList& arguments) = 0;
    virtual bool openUrl(const QUrl& url) = 0;
};

// Starts programs detached with QProcess (the program found on PATH) and opens URLs with
// QDesktopServices.
class SystemDesktopLauncher : public DesktopLauncher {
public:
    bool startProgram(const QString& program, const QStringList& arguments) override;
    bool openUrl(const QUrl& url) override;
};

} // namespace ostraline
