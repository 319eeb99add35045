// The window as defined: every control where it belongs, with its text, entries, initial value,
// range, keyboard order and bindings.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "fake_form_fixture.h"

namespace {

using uitest::Entries;
using Texts = std::vector<std::string>;

// These tests open the form in a fixture and compare it with literal tables written out here. One
// group reads the control properties (parent, position, texts, ranges, tab order, bound events),
// with Place and ExpectPlace carrying the geometry checks. The other group first brings the window
// up with ShowActive and then asks the ft helpers what the native toolkit displays. The two views
// are checked separately because a property can hold the right value while the native control sits
// or draws elsewhere. A change to the window definition therefore usually has to be made in more
// than one table.
struct Place {
    TControl* control;
    TWinControl* parent;
    int left, top, width, height, tab;
};

// The control must not be null, since even the trace line reads its name. EXPECT is used
// throughout, so one wrong control reports all its wrong values in a single run.
void ExpectPlace(const Place& p) {
    SCOPED_TRACE(p.control->Name());
    EXPECT_EQ(p.control->Parent(), p.parent);
    EXPECT_EQ(p.control->Left(), p.left);
    EXPECT_EQ(p.control->Top(), p.top);
    EXPECT_EQ(p.control->Width(), p.width);
    EXPECT_EQ(p.control->Height(), p.height);
    EXPECT_EQ(p.control->TabOrder(), p.tab);
}

class Window : public uitest::FakeFormTest {
protected:
    // The base set-up must come before Open, and Open before the test body, which uses form at
    // once. GoogleTest builds a new fixture object for each test, so changes to a control in one
    // test do not depend on another test undoing them.
    void SetUp() override {
        FakeFormTest::SetUp();
        Open();
    }
};

TEST_F(Window, CaptionAndClientArea) {
    EXPECT_EQ(form->Caption(), "LTR11 and 021 synch test.....");
    EXPECT_EQ(form->ClientWidth(), 680);
    EXPECT_EQ(form->ClientHeight(), 604);
    // ApplySyncType reaches the radio group through this global and sends nothing while it is
    // null, so the global has to name the opened form.
    EXPECT_EQ(Form1, form.get());
}

// On a screen that holds it (the test programs' 1280x1024), the window opens at the definition's
// screen position: left 204, top 286. Smaller screens: small_screen_test.cpp.
TEST_F(Window, OpensAtTheDefinedScreenPosition) {
    EXPECT_EQ(form->Left(), 204);
    EXPECT_EQ(form->Top(), 286);
    // The position is read before and after showing: the first pair checks the defined values, the
    // second that bringing the window up did not move it.
    ShowActive();
    EXPECT_EQ(ft::OuterRect(*form).left, 204) << "the frame's corner on the screen";
    EXPECT_EQ(ft::OuterRect(*form).top, 286);
    EXPECT_EQ(form->Left(), 204);
    EXPECT_EQ(form->Top(), 286);
}

TEST_F(Window, ControlsOutsideTheGridSitWhereDefined) {
    TForm1& f = *form;
    // The last number is the tab order, which counts within one parent: the form's children take 0
    // to 3, and ComboBox1 starts again at 0 inside Panel1. Button1 lies over Panel1's area but is
    // a child of the form, so its tab number belongs to the form's sequence. Edit37 stands above
    // Edit36 (top 120 against 144) yet comes after it in tab order, 36 against 35.
    const Place places[] = {
        {f.Panel1, &f, 0, 0, 680, 57, 0},
        {f.ComboBox1, f.Panel1, 128, 16, 145, 21, 0},
        {f.ComboBox2, f.Panel1, 392, 16, 145, 21, 1},
        {f.Button1, &f, 16, 16, 75, 25, 1},
        {f.GroupBox2, &f, 0, 121, 680, 483, 2},
        {f.RadioGroup1, &f, 0, 57, 680, 64, 3},
        {f.GroupBox3, f.GroupBox2, 2, 15, 676, 66, 0},
        {f.SpinEdit1, f.GroupBox3, 48, 24, 57, 22, 0},
        {f.ComboBox3, f.GroupBox3, 144, 24, 105, 21, 1},
        {f.ComboBox4, f.GroupBox3, 320, 24, 105, 21, 2},
        {f.SpinEdit2, f.GroupBox3, 488, 24, 57, 22, 3},
        {f.Edit38, f.GroupBox3, 560, 24, 97, 21, 4},
        {f.GroupBox1, f.GroupBox2, 2, 81, 676, 73, 1},
        {f.Button2, f.GroupBox1, 88, 24, 75, 25, 0},
        {f.Button3, f.GroupBox1, 216, 24, 75, 25, 1},
        {f.SpinEdit3, f.GroupBox1, 496, 24, 121, 22, 2},
        {f.GroupBox4, f.GroupBox2, 2, 154, 676, 327, 2},
        {f.Edit33, f.GroupBox4, 544, 24, 121, 21, 32},
        {f.Edit34, f.GroupBox4, 544, 48, 121, 21, 33},
        {f.Edit35, f.GroupBox4, 544, 96, 121, 21, 34},
        {f.Edit37, f.GroupBox4, 544, 120, 121, 21, 36},
        {f.Edit36, f.GroupBox4, 544, 144, 121, 21, 35},
        {f.Button4, f.GroupBox4, 544, 168, 121, 25, 38},
        {f.ListBox1, f.GroupBox4, 544, 200, 121, 105, 37},
    };
    for (const Place& p : places) {
        ExpectPlace(p);
    }
    // The alignment explains the numbers above: the two top strips take 57 + 64 = 121 pixels, and
    // GroupBox2 fills the remaining 604 - 121 = 483. Inside GroupBox2 the strips of 66 and 73
    // start at 15, which puts GroupBox4 at 15 + 66 + 73 = 154.
    EXPECT_EQ(f.Panel1->Align(), alTop);
    EXPECT_EQ(f.RadioGroup1->Align(), alTop);
    EXPECT_EQ(f.GroupBox2->Align(), alClient);
    EXPECT_EQ(f.GroupBox3->Align(), alTop);
    EXPECT_EQ(f.GroupBox1->Align(), alTop);
    EXPECT_EQ(f.GroupBox4->Align(), alClient);
}

TEST_F(Window, LabelsTextsAndInitialValues) {
    TForm1& f = *form;
    struct LabelAt {
        TLabel* label;
        TWinControl* parent;
        int left, top;
        const char* caption;
    };
    // Only the labels outside the channel grid are listed; Label5 to Label36 follow a formula and
    // are checked with their boxes in the grid test.
    const LabelAt labels[] = {
        {f.Label1, f.GroupBox3, 16, 24, "NCH"},
        {f.Label2, f.GroupBox3, 112, 24, "GAIN"},
        {f.Label3, f.GroupBox3, 256, 24, "PRESCALE"},
        {f.Label4, f.GroupBox3, 432, 24, "DEVIDER"},
        {f.Label42, f.GroupBox1, 392, 24, "INTERNAL DELAY"},
        {f.Label37, f.GroupBox4, 512, 24, "START"},
        {f.Label38, f.GroupBox4, 512, 48, "SEC"},
        {f.Label39, f.GroupBox4, 568, 80, "DATA/SYNCH"},
        {f.Label40, f.GroupBox4, 512, 120, "MIN"},
        {f.Label41, f.GroupBox4, 512, 144, "MAX"},
    };
    for (const LabelAt& l : labels) {
        SCOPED_TRACE(l.caption);
        EXPECT_EQ(l.label->Parent(), l.parent);
        EXPECT_EQ(l.label->Left(), l.left);
        EXPECT_EQ(l.label->Top(), l.top);
        EXPECT_EQ(l.label->Caption(), l.caption);
        // A label's width depends on the font in use, so no exact figure can be given here; zero
        // would mean that the caption was never measured.
        EXPECT_GT(l.label->Width(), 0);
    }

    EXPECT_EQ(f.Button1->Caption(), "X");
    EXPECT_EQ(f.Button2->Caption(), "START");
    EXPECT_EQ(f.Button3->Caption(), "STOP");
    EXPECT_EQ(f.Button4->Caption(), "RESET");
    EXPECT_EQ(f.GroupBox2->Caption(), "LTR-11");
    EXPECT_EQ(f.GroupBox3->Caption(), "SETTINGS");
    EXPECT_EQ(f.GroupBox1->Caption(), "RECEIVE");
    EXPECT_EQ(f.GroupBox4->Caption(), "RESULTS");
    EXPECT_EQ(f.RadioGroup1->Caption(), "LTR-021");
    // The order matters as much as the texts: ApplySyncType sends the item index itself as the
    // sync type, so choosing "SEC. UP" sends 3. Inserting or moving an entry would change what the
    // crate is told.
    EXPECT_EQ(Entries(f.RadioGroup1->Items()), (Texts{"NONE", "START UP", "START DOWN", "SEC. UP",
                                                      "SEC. DOWN", "INT. START", "INT. SEC"}));
    EXPECT_EQ(f.RadioGroup1->Columns(), 7);
    EXPECT_EQ(f.RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(Entries(f.ComboBox3->Items()), (Texts{"10 V", "2.5V", "0.6V", "0.15V"}));
    EXPECT_EQ(f.ComboBox3->Text(), "10 V");
    // START and the rate preview use this list's item index to pick from PrescalerTable, so the
    // entries must stay in step with that table.
    EXPECT_EQ(Entries(f.ComboBox4->Items()), (Texts{"1", "8", "64", "256", "1024"}));
    EXPECT_EQ(f.ComboBox4->ItemIndex(), 2);
    EXPECT_EQ(f.ComboBox4->Text(), "64");

    struct Spin {
        TSpinEdit* spin;
        const char* text;
        int min, max;
    };
    // SpinEdit3 has both limits at 0 and still starts at 1000000: equal limits mean no range, not
    // a range that allows only 0.
    for (const Spin& s : {Spin{f.SpinEdit1, "1", 1, 32}, Spin{f.SpinEdit2, "74", 1, 65537},
                          Spin{f.SpinEdit3, "1000000", 0, 0}}) {
        SCOPED_TRACE(s.spin->Name());
        EXPECT_EQ(s.spin->Text(), s.text);
        EXPECT_EQ(s.spin->MinValue(), s.min);
        EXPECT_EQ(s.spin->MaxValue(), s.max);
    }
    EXPECT_EQ(f.Edit38->Text(), "0");
    EXPECT_FALSE(f.Edit38->Enabled());
    EXPECT_EQ(f.ListBox1->Items().Count(), 0);
    // The timer is what copies DisplayText into the boxes, so the display refreshes about twice a
    // second. It is enabled from the start and needs no START; a tick that finds no DisplayLock
    // does nothing.
    EXPECT_EQ(f.Timer1->Interval(), 500);
    EXPECT_TRUE(f.Timer1->Enabled());
}

TEST_F(Window, DisplayGridColumnsRowsAndKeyboardOrder) {
    TForm1& f = *form;
    for (int n = 1; n <= 32; ++n) {
        SCOPED_TRACE("CH" + std::to_string(n));
        // The grid fills downwards, 12 channels to a column. Channel 13 gives column 1, row 1, so
        // its box is at left 208, top 24; channel 32 gives column 2, row 8, so left 376, top 192.
        const int column = (n - 1) / 12;
        const int row = (n - 1) % 12 + 1;
        const int boxLeft = 40 + 168 * column;
        // DisplayBox counts slots from 0 while channels and control names count from 1, hence n -
        // 1. The ASSERT below keeps a missing box from being dereferenced.
        TEdit* box = f.DisplayBox(n - 1);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Name(), "Edit" + std::to_string(n));
        // Tab order n - 1 makes the keyboard follow the channel numbers, down one column and then
        // on to the top of the next.
        ExpectPlace({box, f.GroupBox4, boxLeft, 24 * row, 121, 21, n - 1});
        EXPECT_TRUE(box->Enabled());
        EXPECT_EQ(box->Text(), "");

        // The form offers no lookup by index for labels, so the label is found by name: channel 1
        // has Label5, channel 32 has Label36. The lambda states its return type because it returns
        // both a control and nullptr. A cast of null gives null, so the one ASSERT below covers
        // both a missing label and a control of another type.
        const auto* label = dynamic_cast<TLabel*>([&]() -> TControl* {
            for (TControl* c : f.GroupBox4->Controls()) {
                if (c->Name() == "Label" + std::to_string(n + 4)) {
                    return c;
                }
            }
            return nullptr;
        }());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->Caption(), "CH" + std::to_string(n));
        EXPECT_EQ(label->Left(), boxLeft - 32);
        EXPECT_EQ(label->Top(), 24 * row);
    }
    // The last slots follow the number in the name, not the place on screen: slot 35 is Edit36
    // although Edit37 stands above it. Slot 36 is the last valid one, and 37 checks the bound.
    EXPECT_EQ(f.DisplayBox(35), f.Edit36);
    EXPECT_EQ(f.DisplayBox(36), f.Edit37);
    EXPECT_EQ(f.DisplayBox(37), nullptr);
    // The loop found its labels by name; these two lines check that the form's own pointers lead
    // to the expected ones.
    EXPECT_EQ(f.Label16->Caption(), "CH12");
    EXPECT_EQ(f.Label36->Caption(), "CH32");
}

TEST_F(Window, OnlyTheDefinedEventsAreBound) {
    TForm1& f = *form;
    // Converting an event to bool shows only that some handler is bound, not which one. The tests
    // that change a control and look at the result cover the handler itself.
    EXPECT_TRUE(f.OnCreate && f.OnClose);
    EXPECT_TRUE(f.Button1->OnClick && f.Button2->OnClick && f.Button3->OnClick &&
                f.Button4->OnClick);
    EXPECT_TRUE(f.ComboBox1->OnChange && f.ComboBox4->OnChange);
    EXPECT_TRUE(f.SpinEdit2->OnChange && f.SpinEdit3->OnChange);
    EXPECT_TRUE(f.RadioGroup1->OnClick && f.Timer1->OnTimer);
    // These controls act without an event: the slot and the channel count are read when START is
    // pressed, and nothing reads the gain.
    EXPECT_FALSE(f.ComboBox2->OnChange);
    EXPECT_FALSE(f.ComboBox3->OnChange);
    EXPECT_FALSE(f.SpinEdit1->OnChange);
}

// Every label of a container, at any depth.
void CollectLabels(const TWinControl* container, std::vector<const TLabel*>& out) {
    // Labels are appended depth first and the vector is not cleared, so the caller passes an empty
    // one. The recursion is needed because most labels are three levels down, in GroupBox4 inside
    // GroupBox2 inside the form.
    for (const TControl* c : container->Controls()) {
        if (const auto* label = dynamic_cast<const TLabel*>(c)) {
            out.push_back(label);
        }
        if (const auto* inner = dynamic_cast<const TWinControl*>(c)) {
            CollectLabels(inner, out);
        }
    }
}

// Where a caption's pixels can reach, from the left end of its text: its advance or its ink,
// whichever is wider, and the font's full line height.
ft::Rect TextExtent(const TControl& control, const std::string& caption, int left, int top) {
    // The position is passed through unchanged, so the result is in whatever coordinates the
    // caller's left and top use.
    const ft::Size size = ft::TextExtent(control, caption);
    return {left, top, size.width, size.height};
}

// How far a caption runs under the control after it at the definition's positions, where the
// definition leaves too little room in the window's font: "START" (Label37 at 512) is 36
// pixels wide in MS Sans Serif, the Win32 backend's face (Wine's own under Wine), and its box
// Edit33 starts 32 pixels on, so its last letter runs 4 pixels under the box. PT Sans, the Qt
// backend's face, fits it.
int RoomLackingInTheDefinition(const TLabel& label) {
    return label.Caption() == "START" && ft::FontFamily(label) == "MS Sans Serif" ? 4 : 0;
}

// At the definition's positions, in the window's font, no label's caption and no sync-type
// entry's caption runs into a neighbouring control (but by the room the definition lacks):
// "START" stops before its box, "START DOWN" before the "SEC. UP" entry.
TEST_F(Window, CaptionsFitBetweenTheControlsAtTheDefinedPositions) {
    // The native rectangles and the text measurements below describe a window that is up, so it is
    // shown first.
    ShowActive();
    std::vector<const TLabel*> labels;
    CollectLabels(form.get(), labels);
    // These are Label1 to Label42. The exact count also keeps the loop from passing without having
    // checked anything.
    ASSERT_EQ(labels.size(), 42u);
    for (const TLabel* label : labels) {
        SCOPED_TRACE(label->Name() + " \"" + label->Caption() + "\"");
        // The room between the controls is fixed in pixels, so the fit below means something only
        // at the font size the definition was laid out for.
        EXPECT_EQ(ft::FontPixelHeight(*label), 11) << "the window's font";
        const ft::Rect at = ft::NativeRect(*label);
        // The start comes from the label but the size from its text, so a caption is judged by the
        // pixels it needs even if the label's own box is narrower.
        ft::Rect extent = TextExtent(*label, label->Caption(), at.left, at.top);
        // For "START" in MS Sans Serif this turns 36 into 32, so the extent ends at 512 + 32 =
        // 544, just where Edit33 begins. Any further overlap still fails.
        extent.width -= RoomLackingInTheDefinition(*label);
        // Only controls with the same parent are compared, because NativeRect is relative to the
        // parent and rectangles from different parents share no origin.
        for (const TControl* neighbour : label->Parent()->Controls()) {
            if (neighbour != label) {
                EXPECT_FALSE(extent.Intersects(ft::NativeRect(*neighbour)))
                    << "runs into " << neighbour->Name() << ": text " << extent;
            }
        }
    }

    // Each sync-type entry's caption, where the toolkit draws it, stays clear of the others.
    TRadioGroup* group = form->RadioGroup1;
    for (int i = 0; i < group->Items().Count(); ++i) {
        SCOPED_TRACE(group->Items()[i]);
        // The caption's own rectangle is held against the whole area of each other entry, so
        // running into a neighbour's button counts as well as running into its text.
        const auto caption = ft::PartRect(*group, ft::Part::ItemText, i);
        ASSERT_TRUE(caption);
        for (int j = 0; j < group->Items().Count(); ++j) {
            if (j != i) {
                EXPECT_FALSE(caption->Intersects(*ft::PartRect(*group, ft::Part::Item, j)))
                    << "runs into " << group->Items()[j];
            }
        }
        // The last entry has no neighbour to its right, so the comparison above would not notice a
        // caption running out of the group.
        EXPECT_LE(caption->Right(), group->Width()) << "beyond the frame";
    }
}

// Every box the program writes shows its text from the first character: the rate box would
// otherwise show "267857.142857143 Hz" as "7.142857143 Hz".
TEST_F(Window, BoxesShowTheBeginningOfWhatTheProgramWrites) {
    ShowActive();
    // The prescaler is set before the divider because the preview triggered by the divider reads
    // the prescaler then. The divisor is 8 * (6 + 1) = 56, and 15000000 / 56 gives the expected
    // 267857.142857143.
    form->ComboBox4->SetItemIndex(1); // prescaler 8
    form->SpinEdit2->SetText("6");    // the change event runs the rate preview
    ASSERT_EQ(form->Edit38->Text(), "267857.142857143 Hz");
    // The property was checked just above; this asks the native box, which could hold or scroll
    // the text differently.
    EXPECT_EQ(ft::Text(*form->Edit38), "267857.142857143 Hz");
    EXPECT_EQ(ft::FirstVisibleCharacter(*form->Edit38), 0);

    // The text must be too wide for the display boxes, 121 pixels across. With a text that fits,
    // the first character would be visible wherever the caret was left.
    const std::string wide = "267857.142857143 267857.142857143";
    for (auto& text : DisplayText) {
        text = wide;
    }
    // The handler is called directly rather than waiting for a tick. It copies nothing while
    // DisplayLock is missing, so this relies on FormCreate having run.
    form->Timer1Timer(form->Timer1);
    for (int slot = 0; slot < 37; ++slot) {
        TEdit* box = form->DisplayBox(slot);
        SCOPED_TRACE(box->Name());
        // An empty box would also report character 0 as the first visible one, so the text has to
        // be confirmed before the scroll position means anything.
        ASSERT_EQ(box->Text(), wide);
        EXPECT_EQ(ft::FirstVisibleCharacter(*box), 0);
    }
}

// Every control of the window, as the native controls show it once the window is up, against
// one table taken from the window definition: the rectangle in the parent's client area (a
// label's width and height fit its text), the client size and the outer position on the
// screen. The same table holds for every backend.
TEST_F(Window, NativeControlsSitWhereTheDefinitionPutsThem) {
    ShowActive();
    // No control can have a negative size, so -1 cannot be mistaken for a real width or height.
    constexpr int kFitsText = -1;
    // Controls and parents are given by name, not by pointer, so each row is looked up in the tree
    // that was really built and a misnamed or missing control shows up.
    struct Expected {
        const char* name;
        const char* parent;
        int left, top, width, height;
    };
    // The grid is written out in full instead of computed, so a mistake in the grid test's formula
    // cannot hide here. The table must stay complete in both directions: a row without a control
    // fails, and so does a control without a row.
    const Expected table[] = {
        {"Panel1", "Form1", 0, 0, 680, 57},
        {"ComboBox1", "Panel1", 128, 16, 145, 21},
        {"ComboBox2", "Panel1", 392, 16, 145, 21},
        {"Button1", "Form1", 16, 16, 75, 25},
        {"GroupBox2", "Form1", 0, 121, 680, 483},
        {"RadioGroup1", "Form1", 0, 57, 680, 64},
        {"GroupBox3", "GroupBox2", 2, 15, 676, 66},
        {"Label1", "GroupBox3", 16, 24, kFitsText, kFitsText},
        {"SpinEdit1", "GroupBox3", 48, 24, 57, 22},
        {"Label2", "GroupBox3", 112, 24, kFitsText, kFitsText},
        {"ComboBox3", "GroupBox3", 144, 24, 105, 21},
        {"Label3", "GroupBox3", 256, 24, kFitsText, kFitsText},
        {"ComboBox4", "GroupBox3", 320, 24, 105, 21},
        {"Label4", "GroupBox3", 432, 24, kFitsText, kFitsText},
        {"SpinEdit2", "GroupBox3", 488, 24, 57, 22},
        {"Edit38", "GroupBox3", 560, 24, 97, 21},
        {"GroupBox1", "GroupBox2", 2, 81, 676, 73},
        {"Button2", "GroupBox1", 88, 24, 75, 25},
        {"Button3", "GroupBox1", 216, 24, 75, 25},
        {"Label42", "GroupBox1", 392, 24, kFitsText, kFitsText},
        {"SpinEdit3", "GroupBox1", 496, 24, 121, 22},
        {"GroupBox4", "GroupBox2", 2, 154, 676, 327},
        {"Label5", "GroupBox4", 8, 24, kFitsText, kFitsText},
        {"Edit1", "GroupBox4", 40, 24, 121, 21},
        {"Label6", "GroupBox4", 8, 48, kFitsText, kFitsText},
        {"Edit2", "GroupBox4", 40, 48, 121, 21},
        {"Label7", "GroupBox4", 8, 72, kFitsText, kFitsText},
        {"Edit3", "GroupBox4", 40, 72, 121, 21},
        {"Label8", "GroupBox4", 8, 96, kFitsText, kFitsText},
        {"Edit4", "GroupBox4", 40, 96, 121, 21},
        {"Label9", "GroupBox4", 8, 120, kFitsText, kFitsText},
        {"Edit5", "GroupBox4", 40, 120, 121, 21},
        {"Label10", "GroupBox4", 8, 144, kFitsText, kFitsText},
        {"Edit6", "GroupBox4", 40, 144, 121, 21},
        {"Label11", "GroupBox4", 8, 168, kFitsText, kFitsText},
        {"Edit7", "GroupBox4", 40, 168, 121, 21},
        {"Label12", "GroupBox4", 8, 192, kFitsText, kFitsText},
        {"Edit8", "GroupBox4", 40, 192, 121, 21},
        {"Label13", "GroupBox4", 8, 216, kFitsText, kFitsText},
        {"Edit9", "GroupBox4", 40, 216, 121, 21},
        {"Label14", "GroupBox4", 8, 240, kFitsText, kFitsText},
        {"Edit10", "GroupBox4", 40, 240, 121, 21},
        {"Label15", "GroupBox4", 8, 264, kFitsText, kFitsText},
        {"Edit11", "GroupBox4", 40, 264, 121, 21},
        {"Label16", "GroupBox4", 8, 288, kFitsText, kFitsText},
        {"Edit12", "GroupBox4", 40, 288, 121, 21},
        {"Label17", "GroupBox4", 176, 24, kFitsText, kFitsText},
        {"Edit13", "GroupBox4", 208, 24, 121, 21},
        {"Label18", "GroupBox4", 176, 48, kFitsText, kFitsText},
        {"Edit14", "GroupBox4", 208, 48, 121, 21},
        {"Label19", "GroupBox4", 176, 72, kFitsText, kFitsText},
        {"Edit15", "GroupBox4", 208, 72, 121, 21},
        {"Label20", "GroupBox4", 176, 96, kFitsText, kFitsText},
        {"Edit16", "GroupBox4", 208, 96, 121, 21},
        {"Label21", "GroupBox4", 176, 120, kFitsText, kFitsText},
        {"Edit17", "GroupBox4", 208, 120, 121, 21},
        {"Label22", "GroupBox4", 176, 144, kFitsText, kFitsText},
        {"Edit18", "GroupBox4", 208, 144, 121, 21},
        {"Label23", "GroupBox4", 176, 168, kFitsText, kFitsText},
        {"Edit19", "GroupBox4", 208, 168, 121, 21},
        {"Label24", "GroupBox4", 176, 192, kFitsText, kFitsText},
        {"Edit20", "GroupBox4", 208, 192, 121, 21},
        {"Label25", "GroupBox4", 176, 216, kFitsText, kFitsText},
        {"Edit21", "GroupBox4", 208, 216, 121, 21},
        {"Label26", "GroupBox4", 176, 240, kFitsText, kFitsText},
        {"Edit22", "GroupBox4", 208, 240, 121, 21},
        {"Label27", "GroupBox4", 176, 264, kFitsText, kFitsText},
        {"Edit23", "GroupBox4", 208, 264, 121, 21},
        {"Label28", "GroupBox4", 176, 288, kFitsText, kFitsText},
        {"Edit24", "GroupBox4", 208, 288, 121, 21},
        {"Label29", "GroupBox4", 344, 24, kFitsText, kFitsText},
        {"Edit25", "GroupBox4", 376, 24, 121, 21},
        {"Label30", "GroupBox4", 344, 48, kFitsText, kFitsText},
        {"Edit26", "GroupBox4", 376, 48, 121, 21},
        {"Label31", "GroupBox4", 344, 72, kFitsText, kFitsText},
        {"Edit27", "GroupBox4", 376, 72, 121, 21},
        {"Label32", "GroupBox4", 344, 96, kFitsText, kFitsText},
        {"Edit28", "GroupBox4", 376, 96, 121, 21},
        {"Label33", "GroupBox4", 344, 120, kFitsText, kFitsText},
        {"Edit29", "GroupBox4", 376, 120, 121, 21},
        {"Label34", "GroupBox4", 344, 144, kFitsText, kFitsText},
        {"Edit30", "GroupBox4", 376, 144, 121, 21},
        {"Label35", "GroupBox4", 344, 168, kFitsText, kFitsText},
        {"Edit31", "GroupBox4", 376, 168, 121, 21},
        {"Label36", "GroupBox4", 344, 192, kFitsText, kFitsText},
        {"Edit32", "GroupBox4", 376, 192, 121, 21},
        {"Label37", "GroupBox4", 512, 24, kFitsText, kFitsText},
        {"Edit33", "GroupBox4", 544, 24, 121, 21},
        {"Label38", "GroupBox4", 512, 48, kFitsText, kFitsText},
        {"Edit34", "GroupBox4", 544, 48, 121, 21},
        {"Label39", "GroupBox4", 568, 80, kFitsText, kFitsText},
        {"Edit35", "GroupBox4", 544, 96, 121, 21},
        {"Label40", "GroupBox4", 512, 120, kFitsText, kFitsText},
        {"Edit37", "GroupBox4", 544, 120, 121, 21},
        {"Label41", "GroupBox4", 512, 144, kFitsText, kFitsText},
        {"Edit36", "GroupBox4", 544, 144, 121, 21},
        {"Button4", "GroupBox4", 544, 168, 121, 25},
        {"ListBox1", "GroupBox4", 544, 200, 121, 105},
    };

    // The extra parentheses keep the macro from taking the comma inside the braces as a separator
    // between its arguments.
    EXPECT_EQ(ft::ClientSize(*form), (ft::Size{680, 604}));
    const ft::Rect outer = ft::OuterRect(*form);
    EXPECT_EQ(outer.left, 204) << outer;
    EXPECT_EQ(outer.top, 286) << outer;
    // The frame's thickness differs between platforms, so the outer size has only a lower bound.
    EXPECT_GE(outer.width, 680) << "the frame holds the client area";
    EXPECT_GE(outer.height, 604);

    std::map<std::string, const TControl*> controls;
    // A lambda held in auto cannot call itself by name, so the recursive walk goes through
    // std::function.
    const std::function<void(const TWinControl*)> collect = [&](const TWinControl* container) {
        for (const TControl* c : container->Controls()) {
            // The lookup below is by name, so names must be unique. On a duplicate, emplace keeps
            // the first control and returns false, which is reported here.
            EXPECT_TRUE(controls.emplace(c->Name(), c).second)
                << "two controls named " << c->Name();
            if (const auto* inner = dynamic_cast<const TWinControl*>(c)) {
                collect(inner);
            }
        }
    };
    // The form itself is not put in the map; "Form1" appears in the table only as a parent.
    collect(form.get());

    std::set<std::string> listed;
    for (const Expected& e : table) {
        SCOPED_TRACE(e.name);
        listed.insert(e.name);
        const auto found = controls.find(e.name);
        ASSERT_NE(found, controls.end()) << "no such control";
        const TControl& control = *found->second;
        ASSERT_NE(control.Parent(), nullptr);
        EXPECT_EQ(control.Parent()->Name(), e.parent);
        const ft::Rect at = ft::NativeRect(control);
        EXPECT_EQ(at.left, e.left) << at;
        EXPECT_EQ(at.top, e.top) << at;
        // The marker in the width column stands for both measures; the height is not looked at
        // separately.
        if (e.width == kFitsText) {
            const ft::Size text =
                ft::TextExtent(control, dynamic_cast<const TLabel&>(control).Caption());
            EXPECT_GE(at.width, text.width) << at << " for a text of " << text;
            EXPECT_GE(at.height, text.height) << at << " for a text of " << text;
        } else {
            EXPECT_EQ(at.width, e.width) << at;
            EXPECT_EQ(at.height, e.height) << at;
        }
    }
    // The other direction of the comparison: a control added to the window without a row in the
    // table is named here.
    for (const auto& [name, control] : controls) {
        EXPECT_TRUE(listed.count(name)) << name << " is not in the definition";
    }
}

// Layout by alignment: the strips follow the width, the filling boxes width and height, and the
// other controls keep their place.
TEST_F(Window, ResizingMovesOnlyTheAlignedContainers) {
    form->Show();
    // The client area grows from 680x604 by 120 in width and 96 in height; the sums below show
    // where that growth ends up.
    form->SetClientSize(800, 700);
    // The new size may reach the controls only after the toolkit has handled its events. GroupBox4
    // is the innermost aligned box, so its final height shows that the layout has passed through.
    // The wait's result is not used; after a timeout the checks below fail instead.
    uitest::WaitUntil([&] { return form->GroupBox4->Height() == 327 + 96; }, 2000);
    EXPECT_EQ(form->Panel1->Width(), 800);
    EXPECT_EQ(form->RadioGroup1->Width(), 800);
    EXPECT_EQ(form->GroupBox2->Width(), 800);
    // The strips keep their heights, so the box that fills the rest takes all 96 extra pixels, and
    // GroupBox4 inside it does the same.
    EXPECT_EQ(form->GroupBox2->Height(), 483 + 96);
    EXPECT_EQ(form->GroupBox4->Width(), 676 + 120);
    EXPECT_EQ(form->GroupBox4->Height(), 327 + 96);
    EXPECT_EQ(form->Button1->Left(), 16);
    // Edit36 keeps its place inside GroupBox4 although that box has grown by 120 pixels: controls
    // without alignment stay at their distance from the parent's top left corner.
    EXPECT_EQ(form->Edit36->Left(), 544);
    EXPECT_EQ(form->Edit36->Top(), 144);
}

} // namespace
