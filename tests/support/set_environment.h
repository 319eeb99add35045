// Sets a variable of the process's environment, where the C runtime's getenv reads it (Windows
// has no setenv). system_posix.cpp, system_win32.cpp.
#pragma once

#include <string>

namespace testsupport {

bool SetEnvironment(const std::string& name, const std::string& value);

} // namespace testsupport
