// Runs with a comma locale in the environment (de_DE.UTF-8, generated or not).
#include "form_fixture.h"

#include <QEvent>

#include <cstdio>

namespace {

TEST(CommaLocale, DecimalSeparatorIsTheRegionalOne) {
    EXPECT_EQ(DecimalSeparator(), ',');
    // A locale change announced by the system is read again; the settings are the same.
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    EXPECT_EQ(DecimalSeparator(), ',');
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5") << "the C library keeps the full stop after Initialize";
}

TEST_F(FormTest, SpinEditTakesTheCommaAndRefusesTheFullStop) {
    auto* spin = new TSpinEdit(form.get());
    spin->SetMinValue(1);
    spin->SetMaxValue(32);
    ShowForm();
    Focus(spin->editor());
    spin->SetText("");
    QTest::keyClicks(spin->editor(), "1.5");
    EXPECT_EQ(spin->Text(), "15");
    QTest::keyClick(spin->editor(), Qt::Key_Backspace);
    QTest::keyClicks(spin->editor(), ",5");
    EXPECT_EQ(spin->Text(), "1,5");
    EXPECT_EQ(spin->Value(), 1) << "a fraction is no integer";
}

} // namespace
