// Runs the forms tests inside one Qt application, as the tool runs inside one.
#include "forms/forms.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery runs the executable outside ctest's environment: no display there either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    Application.Initialize(argc, argv);
    return RUN_ALL_TESTS();
}
