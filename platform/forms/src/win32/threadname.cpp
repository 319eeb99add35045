#include "forms/forms.h"

#include <windows.h>

#include <string>

void TThread::NameThreadForDebugging(const char* name) {
    if (name == nullptr) {
        return;
    }
    // Windows 10 1607 and later: looked up at run time, as older systems and MinGW's headers
    // lack it.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) {
        return;
    }
    auto set = reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
    if (set == nullptr) {
        return;
    }
    const std::string text(name);
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), n);
    set(GetCurrentThread(), wide.c_str());
}
