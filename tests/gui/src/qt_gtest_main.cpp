// GoogleTest entry for tests that need a Qt GUI application (fonts, SVG)
// and the GUI's resources; runs on the offscreen platform.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include "gui_resources.h"

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    initGuiResources();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
