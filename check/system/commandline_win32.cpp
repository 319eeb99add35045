/*
 * Splits the UTF-16 command line into arguments and keeps them as UTF-8, with a pointer list over
 * the copies.
 */
#include "system/commandline.h"

#include <windows.h>

#include <shellapi.h>

#include <memory>

namespace check {

namespace {

std::string Utf8(const wchar_t* wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    // The size includes the terminator: 1 means an empty argument and 0 a failed conversion, and
    // both give an empty string.
    if (size <= 1) {
        return {};
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(size - 1));
    return text;
}

// CommandLineToArgvW returns the list and its strings as one block, so a single LocalFree releases
// all.
struct LocalFreeDeleter {
    void operator()(wchar_t** p) const { LocalFree(p); }
};

} // namespace

Arguments::Arguments(int argc, char** argv) {
    int count = 0;
    const std::unique_ptr<wchar_t*, LocalFreeDeleter> wide(
        CommandLineToArgvW(GetCommandLineW(), &count));
    if (wide) {
        for (int i = 0; i < count; ++i) {
            strings_.push_back(Utf8(wide.get()[i]));
        }
    } else {
        strings_.assign(argv, argv + argc); // the system's own copy, should the wide one fail
    }
    // A separate loop, since a growing strings_ would move its strings and invalidate earlier
    // pointers.
    for (const std::string& s : strings_) {
        pointers_.push_back(s.c_str());
    }
    pointers_.push_back(nullptr);
}

} // namespace check
