// The window as defined: every control where it belongs, with its text, entries, initial value,
// range, keyboard order and bindings.
#include <QAbstractButton>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <algorithm>
#include <memory>

#include "fake_form_fixture.h"

namespace {

using uitest::Entries;
using Texts = std::vector<std::string>;

// One expected control. Left and top count from the parent's corner and not from the window's, so
// GroupBox3 at 2, 15 lies inside GroupBox2. Tab numbers start again at 0 in each parent, which is
// why Panel1 and ComboBox1 both have 0.
struct Place {
    TControl* control;
    TWinControl* parent;
    int left, top, width, height, tab;
};

// The trace puts the control's name in front of each mismatch. The checks don't stop at the first
// failure, so one run shows all that is off about a control. The control is dereferenced at once
// and must not be null.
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
    // The base fixture has to be set up before Open, and the tests below use form straight away
    // without opening it themselves.
    void SetUp() override {
        FakeFormTest::SetUp();
        Open();
    }
};

TEST_F(Window, CaptionAndClientArea) {
    EXPECT_EQ(form->Caption(), "LTR11 and 021 synch test.....");
    EXPECT_EQ(form->ClientWidth(), 680);
    EXPECT_EQ(form->ClientHeight(), 604);
    // The global pointer has to refer to the fixture's own form, because code outside the class
    // reaches the window through Form1.
    EXPECT_EQ(Form1, form.get());
}

// The window opens at the definition's screen position: left 204, top 286.
TEST_F(Window, OpensAtTheDefinedScreenPosition) {
    EXPECT_EQ(form->Left(), 204);
    EXPECT_EQ(form->Top(), 286);
    // The position is read before and after showing: before it is only a property, afterwards the
    // real window must agree. frameGeometry includes the title bar and border, so 204, 286 is the
    // corner of the frame and not of the client area.
    ShowActive();
    EXPECT_EQ(form->widget()->frameGeometry().topLeft(), QPoint(204, 286));
    EXPECT_EQ(form->Left(), 204);
    EXPECT_EQ(form->Top(), 286);
}

TEST_F(Window, ControlsOutsideTheGridSitWhereDefined) {
    TForm1& f = *form;
    // The rows fit together without gaps. On the form, Panel1 ends at 57, RadioGroup1 at 57 + 64 =
    // 121 and GroupBox2 at 121 + 483 = 604, the client height. Inside GroupBox2 the boxes end at
    // 15 + 66 = 81, 81 + 73 = 154 and 154 + 327 = 481, two pixels above its lower edge. Keyboard
    // order isn't always top to bottom: Edit36 (35) lies below Edit37 (36) yet comes first.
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
    // The rectangles above would also match controls placed by hand. The alignment is what keeps
    // them filling the window when its size changes.
    EXPECT_EQ(f.Panel1->Align(), alTop);
    EXPECT_EQ(f.RadioGroup1->Align(), alTop);
    EXPECT_EQ(f.GroupBox2->Align(), alClient);
    EXPECT_EQ(f.GroupBox3->Align(), alTop);
    EXPECT_EQ(f.GroupBox1->Align(), alTop);
    EXPECT_EQ(f.GroupBox4->Align(), alClient);
}

TEST_F(Window, LabelsTextsAndInitialValues) {
    TForm1& f = *form;
    // A label's expected place has no width or height, since those follow from the font and the
    // caption.
    struct LabelAt {
        TLabel* label;
        TWinControl* parent;
        int left, top;
        const char* caption;
    };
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
        // The exact width depends on the font, so the test asks only that the label isn't
        // collapsed.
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
    EXPECT_EQ(Entries(f.RadioGroup1->Items()), (Texts{"NONE", "START UP", "START DOWN", "SEC. UP",
                                                      "SEC. DOWN", "INT. START", "INT. SEC"}));
    // Seven entries in seven columns put the sync types in a single row, which the caption test
    // further down relies on.
    EXPECT_EQ(f.RadioGroup1->Columns(), 7);
    EXPECT_EQ(f.RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(Entries(f.ComboBox3->Items()), (Texts{"10 V", "2.5V", "0.6V", "0.15V"}));
    EXPECT_EQ(f.ComboBox3->Text(), "10 V");
    EXPECT_EQ(Entries(f.ComboBox4->Items()), (Texts{"1", "8", "64", "256", "1024"}));
    // Index 2 is the third entry, "64". Index and text are checked separately so that neither can
    // drift from the other.
    EXPECT_EQ(f.ComboBox4->ItemIndex(), 2);
    EXPECT_EQ(f.ComboBox4->Text(), "64");

    struct Spin {
        TSpinEdit* spin;
        const char* text;
        int min, max;
    };
    // SpinEdit3 has 0 for both bounds and still holds 1000000: equal bounds set no limit. The
    // other two start inside their ranges.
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
    EXPECT_EQ(f.Timer1->Interval(), 500);
    EXPECT_TRUE(f.Timer1->Enabled());
}

TEST_F(Window, DisplayGridColumnsRowsAndKeyboardOrder) {
    TForm1& f = *form;
    for (int n = 1; n <= 32; ++n) {
        SCOPED_TRACE("CH" + std::to_string(n));
        // The grid fills downwards, twelve boxes to a column. Channel 1 gives column 0, row 1, so
        // left 40 and top 24. Channel 12 ends that column at top 288, and channel 13 starts the
        // next at left 208, top 24. Channel 32 gives column 31 / 12 = 2 and row 31 % 12 + 1 = 8,
        // so left 376 and top 192.
        const int column = (n - 1) / 12;
        const int row = (n - 1) % 12 + 1;
        const int boxLeft = 40 + 168 * column;
        TEdit* box = f.DisplayBox(n - 1);
        // Stops the test here, as the lines below dereference the box.
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Name(), "Edit" + std::to_string(n));
        ExpectPlace({box, f.GroupBox4, boxLeft, 24 * row, 121, 21, n - 1});
        EXPECT_TRUE(box->Enabled());
        EXPECT_EQ(box->Text(), "");

        // The label is looked up by name among the children of GroupBox4. The number is shifted by
        // 4, because Label1 to Label4 belong to the settings: channel 1 has Label5, channel 32 has
        // Label36. A missing label and a control of another type both end as null and fail the
        // same assertion.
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
        // The caption starts 32 pixels left of its box, so at 8 for the first column.
        EXPECT_EQ(label->Left(), boxLeft - 32);
        EXPECT_EQ(label->Top(), 24 * row);
    }
    // Slots count from 0 and box names from 1. Slot 36 is the last one, and 37 must give null
    // rather than some other control.
    EXPECT_EQ(f.DisplayBox(35), f.Edit36);
    EXPECT_EQ(f.DisplayBox(36), f.Edit37);
    EXPECT_EQ(f.DisplayBox(37), nullptr);
    // The loop found labels by name. These two lines check that the form's own pointers lead to
    // the same captions.
    EXPECT_EQ(f.Label16->Caption(), "CH12");
    EXPECT_EQ(f.Label36->Caption(), "CH32");
}

TEST_F(Window, OnlyTheDefinedEventsAreBound) {
    TForm1& f = *form;
    // A handler converts to true once something is bound to it, so these lines show that a handler
    // exists and not which one it is.
    EXPECT_TRUE(f.OnCreate && f.OnClose);
    EXPECT_TRUE(f.Button1->OnClick && f.Button2->OnClick && f.Button3->OnClick &&
                f.Button4->OnClick);
    EXPECT_TRUE(f.ComboBox1->OnChange && f.ComboBox4->OnChange);
    EXPECT_TRUE(f.SpinEdit2->OnChange && f.SpinEdit3->OnChange);
    EXPECT_TRUE(f.RadioGroup1->OnClick && f.Timer1->OnTimer);
    // A change in one of these three controls must run no code of the form.
    EXPECT_FALSE(f.ComboBox2->OnChange);
    EXPECT_FALSE(f.ComboBox3->OnChange);
    EXPECT_FALSE(f.SpinEdit1->OnChange);
}

// Every label of a container, at any depth.
void CollectLabels(const TWinControl* container, std::vector<const TLabel*>& out) {
    // Labels are appended in depth-first order and out isn't cleared, so the caller passes an
    // empty vector. The two casts are tested independently of each other.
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
QRect TextExtent(const QFontMetrics& metrics, const QString& caption, QPoint at) {
    // QRect::right() is the last pixel inside the rectangle, hence the + 1 to get a width. If the
    // ink ends at pixel 31 and the advance is 30, the result is 32.
    const int width =
        std::max(metrics.horizontalAdvance(caption), metrics.boundingRect(caption).right() + 1);
    return {at, QSize(width, metrics.height())};
}

// At the definition's positions, in the window's font, no label's caption and no sync-type
// entry's caption runs into a neighbouring control: "START" stops before its box, "START DOWN"
// before the "SEC. UP" entry.
TEST_F(Window, CaptionsFitBetweenTheControlsAtTheDefinedPositions) {
    // Fonts, style and geometry are measured on the shown window, as the user would see them.
    ShowActive();
    std::vector<const TLabel*> labels;
    CollectLabels(form.get(), labels);
    // Without this count, labels missed by the search would go unmeasured and the test would still
    // pass.
    ASSERT_EQ(labels.size(), 42u);
    for (const TLabel* label : labels) {
        SCOPED_TRACE(label->Name() + " \"" + label->Caption() + "\"");
        const QFont font = label->widget()->font();
        // QFontInfo reports the font really in use and not the one asked for. With a substitute
        // font the widths measured below would say nothing about the intended window.
        EXPECT_EQ(QFontInfo(font).family().toStdString(), "PT Sans") << "the window's font";
        EXPECT_EQ(QFontInfo(font).pixelSize(), 11);
        const QRect extent =
            TextExtent(QFontMetrics(font), QString::fromStdString(label->Caption()),
                       QPoint(label->Left(), label->Top()));
        // Only siblings are compared, since their positions count from the same parent corner.
        // "START" begins at 512 and its box at 544: a text 32 pixels wide covers 512 to 543 and
        // passes, one of 33 touches the box and fails.
        for (const TControl* neighbour : label->Parent()->Controls()) {
            if (neighbour != label) {
                const QRect area(neighbour->Left(), neighbour->Top(), neighbour->Width(),
                                 neighbour->Height());
                EXPECT_FALSE(extent.intersects(area))
                    << "runs into " << neighbour->Name() << ": text " << extent.x() << ","
                    << extent.y() << " " << extent.width() << "x" << extent.height();
            }
        }
    }

    TRadioGroup* group = form->RadioGroup1;
    for (const char* styleName : {"", "Fusion", "Windows"}) {
        // The factory hands ownership to the caller, so the pointer frees each style at the end of
        // its round. The style is only asked for its metrics and is never set on the buttons.
        std::unique_ptr<QStyle> other(*styleName ? QStyleFactory::create(styleName) : nullptr);
        for (int i = 0; i < group->Items().Count(); ++i) {
            QAbstractButton* entry = group->button(i);
            // When no separate style object was made, the entry is measured with the style it
            // already uses.
            const QStyle* style = other ? other.get() : entry->style();
            SCOPED_TRACE(std::string(style->name().toStdString()) + " " + group->Items()[i]);
            // A radio button's text starts behind its round indicator and a gap, and both widths
            // differ between styles. With the entry at 10, an indicator of 13 and a gap of 6, the
            // text starts at 29.
            const int textLeft = entry->x() +
                                 style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                                 style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
            const QRect extent =
                TextExtent(entry->fontMetrics(), entry->text(), QPoint(textLeft, entry->y()));
            // The text is compared with the whole area of each other entry, so it may not even
            // reach the neighbour's indicator.
            for (int j = 0; j < group->Items().Count(); ++j) {
                if (j != i) {
                    EXPECT_FALSE(extent.intersects(group->button(j)->geometry()))
                        << "runs into " << group->Items()[j];
                }
            }
            // The last column has no entry to its right, so there the group's own edge is the
            // limit.
            EXPECT_LE(extent.right(), group->Width()) << "beyond the frame";
        }
    }
}

// The character drawn at the left edge of a box, as the box was last painted.
int FirstVisibleCharacter(QLineEdit* field) {
    field->grab(); // painting is where the box scrolls its text to the caret
    // Position 0 means that nothing is scrolled out on the left. If the rate box showed
    // "7.142857143 Hz", the five characters "26785" would be hidden and the result would be 5
    // instead.
    return field->cursorPositionAt(QPoint(0, field->height() / 2));
}

// Every box the program writes shows its text from the first character: the rate box would
// otherwise show "267857.142857143 Hz" as "7.142857143 Hz".
TEST_F(Window, BoxesShowTheBeginningOfWhatTheProgramWrites) {
    ShowActive();
    // The prescaler is set before the divider so that the preview started by the next line already
    // works with it.
    form->ComboBox4->SetItemIndex(1); // prescaler 8
    form->SpinEdit2->SetText("6");    // the change event runs the rate preview
    // The full text must be there first: a short or empty one would fit the box and prove nothing
    // about scrolling.
    ASSERT_EQ(form->Edit38->Text(), "267857.142857143 Hz");
    EXPECT_EQ(FirstVisibleCharacter(form->Edit38->editor()), 0);

    // At 33 characters this is far too long for a box 121 pixels wide, so a caret left at the end
    // would scroll it.
    const std::string wide = "267857.142857143 267857.142857143";
    for (auto& text : DisplayText) {
        text = wide;
    }
    // The handler is called directly instead of waiting for the 500 ms tick. It carries the
    // DisplayText entries into the boxes.
    form->Timer1Timer(form->Timer1);
    // Slots 0 to 36 cover all the boxes that DisplayBox can return.
    for (int slot = 0; slot < 37; ++slot) {
        TEdit* box = form->DisplayBox(slot);
        SCOPED_TRACE(box->Name());
        ASSERT_EQ(box->Text(), wide);
        EXPECT_EQ(FirstVisibleCharacter(box->editor()), 0);
    }
}

// Layout by alignment: the strips follow the width, the filling boxes width and height, and the
// other controls keep their place.
TEST_F(Window, ResizingMovesOnlyTheAlignedContainers) {
    form->Show();
    // The window grows from 680 by 604, so by 120 in width and 96 in height. The sums below are
    // the old sizes plus these amounts.
    form->SetClientSize(800, 700);
    // The new size reaches GroupBox4 through GroupBox2, so once its height is right the outer
    // boxes have been laid out too. The result of the wait isn't used; if the time runs out, the
    // checks below fail.
    uitest::WaitUntil([&] { return form->GroupBox4->Height() == 327 + 96; }, 2000);
    EXPECT_EQ(form->Panel1->Width(), 800);
    EXPECT_EQ(form->RadioGroup1->Width(), 800);
    EXPECT_EQ(form->GroupBox2->Width(), 800);
    EXPECT_EQ(form->GroupBox2->Height(), 483 + 96);
    EXPECT_EQ(form->GroupBox4->Width(), 676 + 120);
    EXPECT_EQ(form->GroupBox4->Height(), 327 + 96);
    // These controls have no alignment to follow, so their distance from the parent's left and top
    // edges stays as it was.
    EXPECT_EQ(form->Button1->Left(), 16);
    EXPECT_EQ(form->Edit36->Left(), 544);
    EXPECT_EQ(form->Edit36->Top(), 144);
}

} // namespace
