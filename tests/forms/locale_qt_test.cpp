// Runs once per locale of the table in CMakeLists.txt: LC_ALL names the locale (generated or
// not) and SYNCTEST_EXPECT_SEPARATOR the code point of its decimal separator in hex. Qt reads
// the locale from that environment and announces changes with its own event: Qt only.
#include "form_fixture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

// The separator the locale of this run must give, as UTF-8.
std::string Expected() {
    const char* code = std::getenv("SYNCTEST_EXPECT_SEPARATOR");
    if (code == nullptr) {
        return ".";
    }
    const auto point = static_cast<char32_t>(std::strtoul(code, nullptr, 16));
    return QString::fromUcs4(&point, 1).toStdString();
}

TEST(Locale, DecimalSeparatorIsTheRegionalOneAsText) {
    EXPECT_EQ(DecimalSeparator(), Expected()) << "LC_ALL=" << std::getenv("LC_ALL");
    // A locale change announced by the system is read again; the settings are the same.
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    EXPECT_EQ(DecimalSeparator(), Expected());
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5") << "the C library keeps the full stop after Initialize";
}

// Each character is typed as a key of its own, also one no ASCII key gives (U+066B).
TEST_F(FormTest, SpinEditTakesTheRegionalSeparatorAndRefusesAnother) {
    const std::string separator = Expected();
    const std::string other = separator == "." ? "," : ".";
    auto* spin = new TSpinEdit(form.get());
    spin->SetMinValue(1);
    spin->SetMaxValue(32);
    ShowForm();
    Focus(*spin);
    spin->SetText("");
    ft::Type("1" + other + "5");
    EXPECT_EQ(spin->Text(), "15");
    ft::Press(ft::Key::Backspace);
    ft::Type(separator + "5");
    EXPECT_EQ(spin->Text(), "1" + Expected() + "5");
    EXPECT_EQ(spin->Value(), 1) << "a fraction is no integer";
}

} // namespace
