// On Windows the name is the thread's description, which debuggers and the system's tools show.
#include "thread_name.h"

#include <windows.h>

std::string CurrentThreadName() {
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto get = kernel == nullptr ? nullptr
                                 : reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
                                       GetProcAddress(kernel, "GetThreadDescription")));
    PWSTR text = nullptr;
    if (get == nullptr || FAILED(get(GetCurrentThread(), &text)) || text == nullptr) {
        return {};
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string name(static_cast<std::size_t>(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, name.data(), n, nullptr, nullptr);
    LocalFree(text);
    name.resize(name.size() - 1);
    return name;
}

// The description keeps the whole name.
std::string NameAsKept(const std::string& given) {
    return given;
}
