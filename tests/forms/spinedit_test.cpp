/*
 * Tests how a spin edit treats its text: reading it as a number, clamping it, stepping it,
 * filtering keys and announcing changes. The text is what the control holds; the value is worked
 * out from it at each reading, and only leaving the field or a step brings it into the limits.
 * Text gets in by three ways that differ: SetText from the program, Paste, which takes any text,
 * and Type, which passes the key filter. The fixture sets the limits 1 to 32 and counts the change
 * events.
 */
#include "form_fixture.h"

namespace {

class SpinEditTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        spin = new TSpinEdit(form.get());
        spin->SetBounds(10, 10, 57, 22);
        spin->SetMinValue(1);
        spin->SetMaxValue(32);
        spin->SetValue(1);
        // A second control that can take the focus, so that Tab has somewhere to go and the spin
        // edit really loses it.
        other = new TEdit(form.get());
        other->SetBounds(10, 50, 100, 21);
        spin->OnChange = [this](TObject* sender) {
            EXPECT_EQ(sender, spin);
            ++changes;
        };
    }
    // Leaves the field by Tab, as an operator does.
    void TabAway() {
        ft::Press(ft::Key::Tab);
        // The loss of focus may take a while to arrive, hence the wait. A failed assertion here
        // leaves only this helper; the calling test goes on.
        ASSERT_TRUE(ft::WaitUntil([this] { return !ft::HasFocus(*spin); }, 2000));
    }
    // Selects the old text first, so that the first key replaces it: typing "40" gives "4" and
    // then "40". The keys pass the filter, so a text with refused characters needs Paste instead.
    void TypeInto(const char* text) {
        Focus(*spin);
        ft::Press(ft::Key::CtrlA);
        ft::Type(text);
    }

    TSpinEdit* spin = nullptr;
    TEdit* other = nullptr;
    int changes = 0;
};

TEST_F(SpinEditTest, ValueReadsTheTextAsInt32ElseTheMinimumAndNeverChangesIt) {
    ShowForm();
    // No text in the table spells -7, so a value of -7 can only be the fallback to the minimum.
    // With a minimum of 0 the case "0" could not be told from a failed reading.
    spin->SetMinValue(-7);
    spin->SetMaxValue(100);
    struct Case {
        const char* text;
        int32_t value;
    };
    // Blanks are accepted before the number but not after it, and one sign at most, directly
    // before the digits. 2147483647 is the last value that fits; 2147483648 already reads as the
    // minimum.
    const Case cases[] = {
        {"42", 42},
        {"  42", 42},
        {"\t-15", -15},
        {"+8", 8},
        {"0", 0},
        {"000123", 123},
        {"1000", 1000}, // out of range reads as is: reading does not clamp
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", -7},
        {"-2147483649", -7},
        {"99999999999999999999", -7},
        {"", -7},
        {"-", -7},
        {"+", -7},
        {"+-3", -7},
        {"--3", -7},
        {"1.5", -7},
        {"1,5", -7},
        {"12 ", -7},
        {"1 2", -7},
        {"abc", -7},
        {"0x10", -7},
        {"- 3", -7},
    };
    for (const Case& c : cases) {
        Focus(*spin);
        Paste(c.text);
        ASSERT_EQ(spin->Text(), c.text) << "paste inserts any text";
        ASSERT_EQ(ft::Text(*spin), c.text) << "the field shows what the control holds";
        EXPECT_EQ(spin->Value(), c.value) << '"' << c.text << '"';
        EXPECT_EQ(spin->Text(), c.text) << "reading changed the text";
    }
}

// At focus loss a 32-bit integer outside the range becomes the nearer limit. Any other text stays
// as the operator left it, a digit string too long for 32 bits too: it reads as the minimum.
TEST_F(SpinEditTest, ClampsOnlyAtFocusLossAndOnlyIntegerTexts) {
    ShowForm();
    struct Case {
        const char* text;
        int32_t value_before; // read while the field still has the focus
        const char* text_after;
    };
    // What counts is the number, not the length: the 23 digits ending in 5 read as 5 and stay as
    // typed. 2147483647 fits 32 bits and becomes 32, while 2147483648 does not fit, reads as 1 and
    // stays.
    const Case cases[] = {
        {"40", 40, "32"},
        {"0", 0, "1"},
        {"-5", -5, "1"},
        {"17", 17, "17"},
        {"0017", 17, "0017"}, // within the range: left as typed
        {"2147483647", 2147483647, "32"},
        {"-2147483648", INT32_MIN, "1"},
        {"2147483648", 1, "2147483648"},
        {"99999999999", 1, "99999999999"},
        {"+99999999999999999999999", 1, "+99999999999999999999999"},
        {"-2147483649", 1, "-2147483649"},
        {"-99999999999", 1, "-99999999999"},
        {"00000000000000000000005", 5, "00000000000000000000005"},
        {"abc", 1, "abc"},
        {"99999999999x", 1, "99999999999x"},
        {"1.5", 1, "1.5"},
        {"-", 1, "-"},
        {"", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + '"');
        // The round before left the focus in the other control, so each round has to fetch it
        // back.
        Focus(*spin);
        Paste(c.text);
        ASSERT_EQ(spin->Text(), c.text);
        EXPECT_EQ(spin->Value(), c.value_before) << "no clamping while the field has the focus";
        TabAway();
        EXPECT_EQ(spin->Text(), c.text_after);
        EXPECT_EQ(ft::Text(*spin), c.text_after) << "the field shows the clamped text";
    }
    TypeInto("40");
    EXPECT_EQ(spin->Value(), 40) << "typing does not clamp either";
    TabAway();
    EXPECT_EQ(spin->Text(), "32");
}

TEST_F(SpinEditTest, AnotherWindowTakingTheKeyboardIsNoFocusLoss) {
    ShowForm();
    TypeInto("40");
    auto elsewhere = std::make_unique<TForm>();
    elsewhere->SetClientSize(200, 100);
    ASSERT_TRUE(ft::ShowActive(*elsewhere));
    EXPECT_FALSE(ft::IsActive(*form));
    EXPECT_EQ(spin->Text(), "40") << "the field was not left for another control";
    elsewhere.reset();
    ASSERT_TRUE(ft::ShowActive(*form));
    // The focus must be back before Tab is pressed. Otherwise TabAway would find the field without
    // focus at once and return before anything was clamped.
    ASSERT_TRUE(ft::WaitUntil([this] { return ft::HasFocus(*spin, ft::Part::Field); }, 2000));
    TabAway();
    EXPECT_EQ(spin->Text(), "32");
}

TEST_F(SpinEditTest, EqualLimitsNeverClamp) {
    // Equal limits switch the clamping off; they do not pin the value to 0.
    spin->SetMinValue(0);
    spin->SetMaxValue(0);
    spin->SetValue(1000000);
    ShowForm();
    TypeInto("99999999999");
    TabAway();
    EXPECT_EQ(spin->Text(), "99999999999") << "beyond 32 bits too";
    // This is the telling case: it fits 32 bits, so with limits in force it would be clamped on
    // leaving. The longer number above would stay in any case.
    TypeInto("-123456789");
    TabAway();
    EXPECT_EQ(spin->Text(), "-123456789");
    EXPECT_EQ(spin->Value(), -123456789);
    Focus(*spin);
    ft::Press(ft::Key::Up);
    EXPECT_EQ(spin->Value(), -123456788) << "a step is not clamped either";
}

TEST_F(SpinEditTest, ArrowButtonsAndKeysStepAndStopAtTheLimits) {
    ShowForm();
    spin->SetValue(31);
    // The focus starts elsewhere, so that the arrow click itself has to bring it into the field.
    Focus(*other);
    ft::Click(*spin, ft::Part::UpArrow);
    EXPECT_EQ(spin->Value(), 32);
    ft::Click(*spin, ft::Part::UpArrow);
    EXPECT_EQ(spin->Text(), "32");
    EXPECT_TRUE(ft::HasFocus(*spin, ft::Part::Field))
        << "an arrow click puts the focus in the field";
    ft::Press(ft::Key::Up);
    EXPECT_EQ(spin->Text(), "32");
    ft::Press(ft::Key::Down);
    EXPECT_EQ(spin->Text(), "31");

    spin->SetValue(2);
    ft::Click(*spin, ft::Part::DownArrow);
    ft::Click(*spin, ft::Part::DownArrow);
    EXPECT_EQ(spin->Text(), "1");
    EXPECT_EQ(ft::Text(*spin), "1");
    ft::Press(ft::Key::Down);
    EXPECT_EQ(spin->Text(), "1");

    // A step from outside the range or from a non-number lands inside it.
    Paste("500");
    // 500 less 1 is 499, which is then clamped to 32. The step is not taken from the limit, which
    // would give 31.
    ft::Press(ft::Key::Down);
    EXPECT_EQ(spin->Text(), "32");
    Paste("x");
    ft::Click(*spin, ft::Part::UpArrow);
    EXPECT_EQ(spin->Text(), "2") << "no integer reads as the minimum, plus one";
}

TEST_F(SpinEditTest, HoldingAnArrowRepeatsAfter400msThenEvery100ms) {
    spin->SetMinValue(0);
    // The upper limit is far beyond the steps expected, so that only the timing decides the count.
    spin->SetMaxValue(1000);
    spin->SetValue(0);
    ShowForm();
    ft::MouseDown(*spin, ft::Part::UpArrow);
    EXPECT_EQ(spin->Value(), 1) << "the press itself steps";
    ft::ProcessFor(300);
    EXPECT_EQ(spin->Value(), 1) << "no repeat before 400 ms";
    ft::ProcessFor(700); // about 1 s held: repeats near 400, 500, ..., 1000 ms
    ft::MouseUp(*spin, ft::Part::UpArrow);
    const int steps = spin->Value();
    // The press and seven repeats make 8 at exact timing; the bounds leave room for late or early
    // timers.
    EXPECT_GE(steps, 5);
    EXPECT_LE(steps, 10);
    ft::ProcessFor(300);
    EXPECT_EQ(spin->Value(), steps) << "the release ends the repeat";
}

TEST_F(SpinEditTest, RefusesKeysOtherThanDigitsSignsSeparatorAndControlKeys) {
    ShowForm();
    Focus(*spin);
    spin->SetText("12");
    // The caret goes behind the "12", so that the characters accepted later are appended there.
    ft::Press(ft::Key::End);
    const std::string separator = DecimalSeparator();
    const std::string other_separator = separator == "." ? "," : ".";
    // Each refused key beeps once; the keys taken below beep not at all.
    const int beeps = ft::RefusedKeyBeeps();
    int refused = 0;
    for (const char* text : {"a", "z", "/", "*", "e", "E", other_separator.c_str()}) {
        ft::Type(text);
        ++refused;
        EXPECT_EQ(spin->Text(), "12") << "key \"" << text << '"';
    }
    for (ft::Key key : {ft::Key::Space, ft::Key::Enter, ft::Key::KeypadEnter}) {
        ft::Press(key);
        ++refused;
        EXPECT_EQ(spin->Text(), "12") << "key " << static_cast<int>(key);
    }
    EXPECT_EQ(ft::RefusedKeyBeeps() - beeps, refused);
    // The filter judges each character by itself, not its place: a sign after digits is taken
    // although the result is no integer.
    ft::Type("+-7");
    ft::Type(separator);
    EXPECT_EQ(spin->Text(), "12+-7" + separator);
    // Backspace removes the separator at the end; Home and Delete then remove the leading 1.
    ft::Press(ft::Key::Backspace);
    ft::Press(ft::Key::Home);
    ft::Press(ft::Key::Delete);
    EXPECT_EQ(spin->Text(), "2+-7");
    EXPECT_EQ(ft::RefusedKeyBeeps() - beeps, refused) << "taken keys do not beep";
}

TEST_F(SpinEditTest, PastedLettersStayAndReadAsTheMinimum) {
    ShowForm();
    Focus(*spin);
    changes = 0;
    Paste("abc");
    EXPECT_EQ(spin->Text(), "abc");
    EXPECT_EQ(spin->Value(), 1);
    // A paste is one change however many letters it brings, whereas typing counts each key.
    EXPECT_EQ(changes, 1);
}

TEST_F(SpinEditTest, ChangeEventAfterEveryTextChangeOnceCreated) {
    spin->SetValue(5);
    spin->SetText("6");
    EXPECT_EQ(changes, 0) << "no event while the window is being built";
    // The two changes made before are not delivered late: only this one, made in the creation
    // handler, is counted.
    form->OnCreate = [this](TObject*) { spin->SetValue(7); };
    ShowForm();
    EXPECT_EQ(changes, 1) << "the creation handler runs after the building";

    changes = 0;
    TypeInto("40");
    EXPECT_EQ(changes, 2) << "one per keystroke";
    TabAway();
    EXPECT_EQ(changes, 3) << "the clamping at focus loss";
    // The clamping left 32, so this click gives 31, the first Up gives 32 again and the second
    // finds the limit.
    ft::Click(*spin, ft::Part::DownArrow);
    EXPECT_EQ(changes, 4);
    ft::Press(ft::Key::Up);
    EXPECT_EQ(changes, 5);
    ft::Press(ft::Key::Up);
    EXPECT_EQ(changes, 5) << "a step at the limit changes no text";
    ft::Type("a");
    EXPECT_EQ(changes, 5) << "a refused key changes nothing";
    // Changes made by the program raise the event too, as long as the text becomes a different
    // one.
    spin->SetValue(9);
    spin->SetText("10");
    EXPECT_EQ(changes, 7);
    spin->SetText("10");
    EXPECT_EQ(changes, 7);
}

} // namespace
