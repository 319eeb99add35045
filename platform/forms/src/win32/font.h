// The form font and the room texts take in it.
#pragma once

#include <windows.h>

#include <string>

namespace forms_win32 {

// The font every form and its controls show their texts in; owned by the backend.
HFONT FormFont();
// The pixel size a text takes in a font: the wider of its advance and its ink, by the font's
// line height.
SIZE TextExtentIn(HFONT font, const std::wstring& text);
SIZE TextExtent(const std::wstring& text); // in the form font
int FontLineHeight();
// Makes the window as wide as the text and one line of the font high.
void FitToText(HWND window, const std::wstring& text);

} // namespace forms_win32
