#include "font.h"

#include <algorithm>

namespace forms_win32 {

HFONT FormFont() {
    // The window definitions are laid out for MS Sans Serif 8 points at 96 dpi: characters 11
    // pixels high. The font lives as long as the process.
    static HFONT font = [] {
        LOGFONTW lf{};
        lf.lfHeight = -11;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfQuality = DEFAULT_QUALITY;
        lf.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
        wcscpy(lf.lfFaceName, L"MS Sans Serif");
        return CreateFontIndirectW(&lf);
    }();
    return font;
}

SIZE TextExtentIn(HFONT font, const std::wstring& text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE advance{0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &advance);
    LONG width = advance.cx;
    if (!text.empty()) {
        // Ink that overhangs the advance: a negative left bearing of the first character or
        // right bearing of the last.
        ABC first{};
        ABC last{};
        if (GetCharABCWidthsW(dc, text.front(), text.front(), &first) &&
            GetCharABCWidthsW(dc, text.back(), text.back(), &last)) {
            width = std::max<LONG>(width,
                                   advance.cx + std::max(0, -first.abcA) + std::max(0, -last.abcC));
        }
    }
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return SIZE{width, tm.tmHeight};
}

SIZE TextExtent(const std::wstring& text) {
    return TextExtentIn(FormFont(), text);
}

int FontLineHeight() {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FormFont());
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm.tmHeight;
}

void FitToText(HWND window, const std::wstring& text) {
    const SIZE size = TextExtent(text);
    SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace forms_win32
