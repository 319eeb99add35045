#include "system/errortext.h"

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <vector>

namespace check {

// A weak symbol stays unresolved against a DLL's import library: the call is looked up in the
// modules loaded with the program instead, the provider's DLL among them.
ErrorTextCall FindErrorText() {
    std::vector<HMODULE> modules(256);
    DWORD needed = 0;
    const HANDLE self = GetCurrentProcess();
    if (!EnumProcessModules(self, modules.data(),
                            static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed)) {
        return nullptr;
    }
    modules.resize(std::min<std::size_t>(modules.size(), needed / sizeof(HMODULE)));
    for (HMODULE module : modules) {
        if (FARPROC call = GetProcAddress(module, "LTR_GetErrorString")) {
            return reinterpret_cast<ErrorTextCall>(reinterpret_cast<void*>(call));
        }
    }
    return nullptr;
}

} // namespace check
