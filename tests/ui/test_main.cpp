// The window and end-to-end tests run inside one application object, as the tool does.
#include <gtest/gtest.h>

#include <QApplication>

#include "forms/forms.h"

int main(int argc, char** argv) {
    // Offscreen unless the run names a platform (QT_QPA_PLATFORM=xcb under Xvfb).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The Fusion style scales pixmaps on Qt's own thread pool, which ThreadSanitizer (Qt is
    // not instrumented) reports as races inside Qt; the Windows style paints on this thread.
    if (qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE")) {
        qputenv("QT_STYLE_OVERRIDE", "windows");
    }
    QApplication app(argc, argv);
    Application.Initialize(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
