// The main of the test programs that show forms: the tests run inside the backend's one
// application, as the tool runs inside one.
#include "forms/testing/driver.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    formstest::SetUpTestProgram(argc, argv);
    const int result = RUN_ALL_TESTS();
    formstest::TearDownTestProgram();
    return result;
}
