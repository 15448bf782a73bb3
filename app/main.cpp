// Ostraline's entry: the application object, then the application with its one window. A project
// folder (or its "Document.json") given as the argument is opened at start.

#include "shell/OstralineApp.hpp"

#include <QApplication>
#include <QCommandLineParser>
#include <QSurfaceFormat>
#include <clocale>

int main(int argc, char** argv) {
    // The preview draws with OpenGL 3.3 core; the format must be set before the application exists.
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);

    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Ostraline"));
    QApplication::setApplicationName(QStringLiteral("Ostraline"));
    QApplication::setApplicationVersion(QStringLiteral(OSTRALINE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("ostraline"));
    // Qt sets the C locale from the environment; the player starts only with C numbers.
    std::setlocale(LC_NUMERIC, "C");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Records the screen and turns it into a finished video."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("project"),
        QStringLiteral("A project folder (name.ostraline) or its Document.json, opened at start."),
        QStringLiteral("[project]"));
    parser.process(application);

    ostraline::OstralineApp app;
    if (const QStringList arguments = parser.positionalArguments(); !arguments.isEmpty())
        app.openAtLaunch(ostraline::OstralineApp::projectFolderForArgument(arguments.first()));
    app.show();
    return application.exec();
}
