#include "common/backend.h"

#include <windows.h>

namespace forms_backend {

void Beep() {
    MessageBeep(MB_OK);
}

} // namespace forms_backend
