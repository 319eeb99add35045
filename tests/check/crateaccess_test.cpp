// The library's own words for a status reach the check's messages: looked up when the program
// runs (a weak symbol on Linux, the loaded modules on Windows), they are easily lost unnoticed.
#include "targets/crateaccess.h"

#include <gtest/gtest.h>

namespace check {
namespace {

TEST(CrateAccess, AStatusIsNamedInTheLibrarysWordsWithItsCode) {
    const std::string text = StatusText(-4);
    EXPECT_EQ(text.rfind("server refused or unreachable", 0), 0u) << text;
    EXPECT_NE(text.find("(status -4)"), std::string::npos) << text;
    EXPECT_EQ(text.find("failed"), std::string::npos) << text;
}

} // namespace
} // namespace check
