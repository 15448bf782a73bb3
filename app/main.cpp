// Ostraline's entry: the application object, the one editor session, the window.

#include "session/EditorSession.hpp"

#include <QApplication>
#include <QMainWindow>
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
    // Qt sets the C locale from the environment; the player starts only with C numbers.
    std::setlocale(LC_NUMERIC, "C");

    ostraline::EditorSession session;
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Ostraline"));
    window.setMinimumSize(1120, 760);
    window.show();
    return application.exec();
}
