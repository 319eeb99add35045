// The form font on Windows is MS Sans Serif at 11 pixels. Wine has no such font: the test prefix
// (make windows) names a replacement with the same metrics in Wine's font replacements, and the
// window's captions must come out in that font, not in whatever Wine falls back to.
#include "forms/forms.h"
#include "forms/testing/driver.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

namespace {

bool UnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::wstring ReplacementOfMsSansSerif() {
    wchar_t value[LF_FACESIZE] = {};
    DWORD bytes = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Wine\\Fonts\\Replacements", L"MS Sans Serif",
                     RRF_RT_REG_SZ, nullptr, value, &bytes) != ERROR_SUCCESS) {
        return {};
    }
    return value;
}

// The extent of a text in a font made directly from the face, as the form font asks for it, and
// the face the system gave that font.
formstest::Size ExtentInFace(const std::wstring& face, const std::wstring& text,
                             std::wstring* given = nullptr) {
    LOGFONTW lf{};
    lf.lfHeight = -11;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    face.copy(lf.lfFaceName, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&lf);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    wchar_t name[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, name);
    if (given != nullptr) {
        *given = name;
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return {static_cast<int>(size.cx), static_cast<int>(tm.tmHeight)};
}

class FormFont : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm>();
        label = new TLabel(form.get());
    }
    std::unique_ptr<TForm> form;
    TLabel* label = nullptr;
};

TEST_F(FormFont, IsMsSansSerifElevenPixelsHigh) {
    EXPECT_EQ(formstest::FontFamily(*label), "MS Sans Serif");
    EXPECT_EQ(formstest::FontPixelHeight(*label), 11);
}

TEST_F(FormFont, UnderWineIsTheReplacementThePrefixNames) {
    if (!UnderWine()) {
        GTEST_SKIP() << "the system's own MS Sans Serif is used";
    }
    const std::wstring replacement = ReplacementOfMsSansSerif();
    ASSERT_FALSE(replacement.empty())
        << "the Wine prefix names no replacement for MS Sans Serif (make windows sets it)";
    std::wstring given;
    ExtentInFace(replacement, L"X", &given);
    ASSERT_EQ(given, replacement) << "the replacement font is not installed";
    // Captions of the window whose widths differ from face to face.
    for (const char* caption : {"INTERNAL DELAY", "PRESCALE", "DEVIDER", "DATA/SYNCH", "START UP",
                                "SEC. DOWN", "LTR11 and 021 synch test....."}) {
        SCOPED_TRACE(caption);
        const std::wstring wide(caption, caption + std::char_traits<char>::length(caption));
        EXPECT_EQ(ExtentInFace(L"MS Sans Serif", wide), ExtentInFace(replacement, wide));
    }
}

// What the replacement is for: every caption of the window ends before the control it names
// starts (the room between the caption's left and the control's, from the window definition).
TEST_F(FormFont, CaptionsFitBeforeTheirControls) {
    const struct {
        const char* caption;
        int room;
    } cases[] = {{"NCH", 32},  {"GAIN", 32},           {"PRESCALE", 64}, {"DEVIDER", 56},
                 {"CH32", 32}, {"START", 32},          {"SEC", 32},      {"MIN", 32},
                 {"MAX", 32},  {"INTERNAL DELAY", 104}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        label->SetCaption(c.caption);
        EXPECT_LE(formstest::TextExtent(*label, c.caption).width, c.room);
        EXPECT_LE(label->Width(), c.room);
    }
}

} // namespace
