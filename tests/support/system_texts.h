// The system's own words, as programs quote them in their messages (system_posix.cpp,
// system_win32.cpp).
#pragma once

#include <string>

namespace testsupport {

// A file that is not there, in a folder that is not there either.
std::string NoSuchPathText();
// A folder opened as a file.
std::string FolderReadText();

} // namespace testsupport
