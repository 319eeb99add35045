#include "native.h"

#include <mutex>

namespace {

// Empty until first read; then the separator. The worker reads it while the window thread may
// take a new one from a change of the regional settings.
std::mutex separator_mutex;
std::string separator;

std::string ReadSystemSeparator() {
    wchar_t buffer[8] = {};
    const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buffer, 8);
    return forms_win32::SeparatorText(n > 1 ? std::wstring(buffer, static_cast<std::size_t>(n - 1))
                                            : std::wstring());
}

void Store(std::string text) {
    const std::lock_guard guard(separator_mutex);
    separator = std::move(text);
}

} // namespace

std::string DecimalSeparator() {
    {
        const std::lock_guard guard(separator_mutex);
        if (!separator.empty()) {
            return separator;
        }
    }
    std::string text = ReadSystemSeparator();
    Store(text);
    return text;
}

namespace forms_win32 {

std::string SeparatorText(const std::wstring& point) {
    // Whatever the settings give, in UTF-8, when it is a short printable mark: a missing one,
    // or one that could pass for part of a number or end it (a blank, a digit, a sign), is
    // replaced by the full stop.
    if (point.empty() || point.size() > 4) {
        return ".";
    }
    for (const wchar_t c : point) {
        WORD type = 0;
        GetStringTypeW(CT_CTYPE1, &c, 1, &type);
        if ((type & (C1_CNTRL | C1_SPACE | C1_BLANK | C1_DIGIT)) != 0 || c == L'-' || c == L'+' ||
            type == 0) {
            return ".";
        }
    }
    return Utf8(point);
}

void ReloadDecimalSeparator() {
    Store(ReadSystemSeparator());
}

} // namespace forms_win32
