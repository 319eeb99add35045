/*
 * Builds one window with a panel, a combo box and a spin field, shows it, and checks that an arrow
 * key steps the spin field and raises one change event.
 */
#include "forms/forms.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

TEST(FormsSmoke, WholeWindowBuildsAndRaisesEvents) {
    TForm form;
    form.SetClientSize(680, 604);
    auto* panel = new TPanel(&form);
    panel->SetBounds(0, 0, 680, 57);
    panel->SetAlign(alTop);
    auto* combo = new TComboBox(panel);
    combo->SetBounds(128, 16, 145, 21);
    combo->Items().Add("EMU000001");
    auto* spin = new TSpinEdit(&form);
    spin->SetBounds(48, 80, 57, 22);
    spin->SetMinValue(1);
    spin->SetMaxValue(32);
    spin->SetValue(1);
    int changes = 0;
    spin->OnChange = [&](TObject*) { ++changes; };
    spin->SetValue(5);
    EXPECT_EQ(changes, 0); // being built
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.widget()));
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(panel->Width(), 680);
    spin->editor()->setFocus();
    // Steps the 5 set before Show to 6; this is the one change counted, as the earlier ones raised
    // nothing.
    QTest::keyClick(spin->editor(), Qt::Key_Up);
    EXPECT_EQ(spin->Value(), 6);
    EXPECT_EQ(changes, 1);
}
