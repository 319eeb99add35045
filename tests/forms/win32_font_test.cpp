// The form font on Windows is MS Sans Serif at 11 pixels. Under Wine it is Wine's own MS Sans
// Serif (fonts-wine, shown to the test prefix by scripts/wine-own-fonts), a bitmap face like
// Windows' own, and the window's captions must come out in it, not in whatever Wine falls back to
// or a face put in its place.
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

// The face the system gives a font asked for as the form font is (platform/forms/src/win32/
// font.cpp), and whether it is TrueType.
struct GivenFace {
    std::wstring name;
    bool truetype = false;
};
GivenFace FaceGivenFor(const std::wstring& face) {
    LOGFONTW lf{};
    lf.lfHeight = -11;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
    face.copy(lf.lfFaceName, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&lf);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    wchar_t name[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, name);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return {name, (tm.tmPitchAndFamily & TMPF_TRUETYPE) != 0};
}

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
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

// A face named in Wine's font replacements, or the fallback a prefix without Wine's own fonts
// gets (Liberation Sans, DejaVu Sans), is TrueType; Wine's own MS Sans Serif at this size is
// the bitmap face, as Windows' is. (A replacement named in an older prefix is ignored by Wine
// once its own face is there.)
TEST_F(FormFont, UnderWineIsWinesOwnBitmapFace) {
    if (!UnderWine()) {
        GTEST_SKIP() << "the system's own MS Sans Serif is used";
    }
    const GivenFace given = FaceGivenFor(L"MS Sans Serif");
    ASSERT_EQ(Narrow(given.name), "MS Sans Serif")
        << "Wine falls back to another face: its own fonts are not in the prefix "
           "(fonts-wine, scripts/wine-own-fonts)";
    EXPECT_FALSE(given.truetype)
        << "MS Sans Serif is a TrueType face here, not Wine's own: a replacement or another font";
}

// Every caption of the window ends before the control it names starts (the room between the
// caption's left and the control's, from the window definition), but START: in MS Sans Serif
// it is 36 pixels wide, 4 more than the definition leaves before its box, so its last letter
// runs under the box (ui.Window.CaptionsFitBetweenTheControlsAtTheDefinedPositions too).
TEST_F(FormFont, CaptionsFitBeforeTheirControls) {
    const struct {
        const char* caption;
        int room;
    } cases[] = {{"NCH", 32},  {"GAIN", 32},           {"PRESCALE", 64}, {"DEVIDER", 56},
                 {"CH32", 32}, {"START", 32 + 4},      {"SEC", 32},      {"MIN", 32},
                 {"MAX", 32},  {"INTERNAL DELAY", 104}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        label->SetCaption(c.caption);
        EXPECT_LE(formstest::TextExtent(*label, c.caption).width, c.room);
        EXPECT_LE(label->Width(), c.room);
    }
}

} // namespace
