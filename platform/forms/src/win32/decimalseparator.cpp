// The decimal point from the user's regional settings (read again when the system announces a
// change of them: form.cpp, application.cpp).
#include "common/backend.h"

#include <windows.h>

namespace forms_backend {

std::u16string ReadDecimalPoint() {
    wchar_t buffer[8] = {};
    const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buffer, 8);
    return n > 1 ? std::u16string(buffer, buffer + (n - 1)) : std::u16string();
}

bool IsVisibleMark(char16_t unit) {
    const auto c = static_cast<wchar_t>(unit);
    WORD type = 0;
    GetStringTypeW(CT_CTYPE1, &c, 1, &type);
    return type != 0 && (type & (C1_CNTRL | C1_SPACE | C1_BLANK | C1_DIGIT)) == 0;
}

} // namespace forms_backend
