/*
 * Opens a file by its wide path, widening the mode string one character at a time.
 */
#include "system/filepath.h"

#include <cstdio>

namespace check {

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
    const std::string narrow(mode);
    return _wfopen(path.c_str(), std::wstring(narrow.begin(), narrow.end()).c_str());
}

} // namespace check
