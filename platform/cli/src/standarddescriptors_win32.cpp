#include "synctest/standarddescriptors.h"

#include <windows.h>

namespace synctest::cli {

namespace {

bool Missing(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

} // namespace

ClosedDescriptors ClaimStandardDescriptors() {
    // Sockets are no C runtime descriptors here: nothing can take a standard stream's place.
    ClosedDescriptors closed;
    closed.Input = Missing(STD_INPUT_HANDLE);
    closed.Output = Missing(STD_OUTPUT_HANDLE);
    closed.Error = Missing(STD_ERROR_HANDLE);
    return closed;
}

} // namespace synctest::cli
