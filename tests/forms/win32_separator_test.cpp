// The operator changes the decimal separator in the regional settings while the program runs:
// the system announces it to every window (WM_SETTINGCHANGE "intl"), and the program takes the
// new one from then on. The user's setting is put back afterwards; the tests of this program
// run alone.
#include "forms/forms.h"
#include "forms/testing/driver.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

std::wstring UserSeparator() {
    wchar_t text[8] = {};
    const int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 8);
    return n > 1 ? std::wstring(text, static_cast<std::size_t>(n - 1)) : std::wstring();
}

// Sets the user's separator, as the regional settings do, and announces it.
void ChangeUserSeparator(const std::wstring& separator) {
    SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator.c_str());
    DWORD_PTR result = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"),
                        SMTO_ABORTIFHUNG, 2000, &result);
}

class RegionalSeparator : public ::testing::Test {
protected:
    void SetUp() override { saved = UserSeparator(); }
    void TearDown() override {
        ChangeUserSeparator(saved);
        formstest::ProcessEvents();
    }
    std::wstring saved;
};

TEST_F(RegionalSeparator, IsReadAgainWhenTheSettingsChange) {
    ChangeUserSeparator(L",");
    formstest::ProcessEvents();
    ASSERT_EQ(DecimalSeparator(), ",");

    // Set without the announcement: the program keeps the separator it has.
    SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, L"\u066B");
    formstest::ProcessEvents();
    EXPECT_EQ(DecimalSeparator(), ",");

    // A separator outside ASCII (the Arabic decimal separator) arrives as UTF-8.
    ChangeUserSeparator(L"\u066B");
    EXPECT_TRUE(formstest::WaitUntil([] { return DecimalSeparator() == "\xD9\xAB"; }, 2000))
        << DecimalSeparator();

    // One that could pass for part of a number is no separator.
    ChangeUserSeparator(L"-");
    EXPECT_TRUE(formstest::WaitUntil([] { return DecimalSeparator() == "."; }, 2000))
        << DecimalSeparator();
}

} // namespace
