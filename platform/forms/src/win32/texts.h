// Texts at the system's interface: UTF-16 in the windows, UTF-8 in the forms.
#pragma once

#include <windows.h>

#include <string>

namespace forms_win32 {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
std::wstring WindowText(HWND window);
// Entry `index` of a combo box's list; empty outside the list.
std::wstring ComboEntry(HWND combo, int index);

// Puts a text into a field without an event, with its first character in view.
void SetFieldTextFromStart(HWND field, const std::wstring& text);

} // namespace forms_win32
