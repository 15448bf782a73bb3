// The entry of every application test: a Qt application on the X server of the test run (xcb), with
// the OpenGL format the preview uses, then the GoogleTest cases.

#include <QApplication>
#include <QSurfaceFormat>
#include <clocale>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the cases needs no display (CTest lists them before running).
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
