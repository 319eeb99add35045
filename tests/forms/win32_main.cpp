// The Win32 backend's own tests, inside the application the driver sets up.
#include "forms/testing/driver.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    formstest::SetUpTestProgram(argc, argv);
    const int status = RUN_ALL_TESTS();
    formstest::TearDownTestProgram();
    return status;
}
