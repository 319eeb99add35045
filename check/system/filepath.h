// Files named by the user: names are UTF-8 inside the program and reach the system in its own
// form (wide characters on Windows, where the narrow functions take the ANSI code page).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace check {

inline std::filesystem::path PathFromUtf8(const std::string& name) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()));
}

// fopen of `path`; nullptr with errno set when it cannot be opened.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

} // namespace check
