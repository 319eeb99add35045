#include "decimalseparator.h"
#include "backend.h"

#include <mutex>

namespace {

// Empty until first read; then the separator. The worker reads it while the window thread may
// take a new one from a change of the settings.
std::mutex separator_mutex;
std::string separator;

std::string ReadSystemSeparator() {
    return forms_detail::SeparatorText(forms_backend::ReadDecimalPoint());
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

namespace forms_detail {

std::string SeparatorText(std::u16string_view point) {
    if (point.empty() || point.size() > 4) {
        return ".";
    }
    for (const char16_t unit : point) {
        if (!forms_backend::IsVisibleMark(unit) || unit == u'-' || unit == u'+') {
            return ".";
        }
    }
    return forms_backend::ToUtf8(point);
}

void ReloadDecimalSeparator() {
    Store(ReadSystemSeparator());
}

} // namespace forms_detail
