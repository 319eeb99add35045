// The window definition of Form1: every control with its container, position, size, text,
// initial value, range and keyboard order, then the event bindings. Nothing else binds events.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "LTR11UNITS.h"
#include "moduleconfig.h"
#include "ratesettings.h"

// Sets up the main window in code: the constructor registers the first form in Form1, then
// BuildWindow creates each container before the controls inside it. Two tables of pointers to
// members tie zero-based indexes to boxes and labels; the grid loop assigns members through them,
// and DisplayBox reads them back so that the display refresh can work by slot number. Lists and
// starting values go in before the handlers are bound at the end. ApplySyncType reads the sync
// choice through Form1 and sends nothing while that pointer is null.
TForm1* Form1 = nullptr;

namespace {

// A label takes the size of its caption; only its position is given.
TLabel* NewLabel(TWinControl* parent, const char* name, int left, int top,
                 const std::string& caption) {
    auto* label = new TLabel(parent);
    label->SetName(name);
    label->SetCaption(caption);
    // The size is read back after the caption is set; read earlier, it would belong to the
    // previous text and be fixed by SetBounds.
    label->SetBounds(left, top, label->Width(), label->Height());
    return label;
}

// Returning the same pointer type lets creation, naming and assignment to the member stand in one
// expression without a cast. Positions and tab orders count within the parent, so both start
// afresh in each container.
template <typename T>
T* Named(T* control, const std::string& name, int left, int top, int width, int height,
         int tabOrder) {
    control->SetName(name);
    control->SetBounds(left, top, width, height);
    control->SetTabOrder(tabOrder);
    return control;
}

// Display boxes in slot order: Edit(k+1) for slot k.
constexpr std::array<TEdit * TForm1::*, 37> DisplayBoxes = {
    &TForm1::Edit1,  &TForm1::Edit2,  &TForm1::Edit3,  &TForm1::Edit4,  &TForm1::Edit5,
    &TForm1::Edit6,  &TForm1::Edit7,  &TForm1::Edit8,  &TForm1::Edit9,  &TForm1::Edit10,
    &TForm1::Edit11, &TForm1::Edit12, &TForm1::Edit13, &TForm1::Edit14, &TForm1::Edit15,
    &TForm1::Edit16, &TForm1::Edit17, &TForm1::Edit18, &TForm1::Edit19, &TForm1::Edit20,
    &TForm1::Edit21, &TForm1::Edit22, &TForm1::Edit23, &TForm1::Edit24, &TForm1::Edit25,
    &TForm1::Edit26, &TForm1::Edit27, &TForm1::Edit28, &TForm1::Edit29, &TForm1::Edit30,
    &TForm1::Edit31, &TForm1::Edit32, &TForm1::Edit33, &TForm1::Edit34, &TForm1::Edit35,
    &TForm1::Edit36, &TForm1::Edit37};

// Channel labels in channel order: Label(n+4) is "CH"n.
constexpr std::array<TLabel * TForm1::*, 32> ChannelLabels = {
    &TForm1::Label5,  &TForm1::Label6,  &TForm1::Label7,  &TForm1::Label8,  &TForm1::Label9,
    &TForm1::Label10, &TForm1::Label11, &TForm1::Label12, &TForm1::Label13, &TForm1::Label14,
    &TForm1::Label15, &TForm1::Label16, &TForm1::Label17, &TForm1::Label18, &TForm1::Label19,
    &TForm1::Label20, &TForm1::Label21, &TForm1::Label22, &TForm1::Label23, &TForm1::Label24,
    &TForm1::Label25, &TForm1::Label26, &TForm1::Label27, &TForm1::Label28, &TForm1::Label29,
    &TForm1::Label30, &TForm1::Label31, &TForm1::Label32, &TForm1::Label33, &TForm1::Label34,
    &TForm1::Label35, &TForm1::Label36};

} // namespace

// Only the first form claims Form1; a second one created while it lives still builds its window
// but leaves the pointer alone. FormCreate is not called here, only bound to OnCreate.
TForm1::TForm1() {
    if (Form1 == nullptr) {
        Form1 = this;
    }
    BuildWindow();
}

// The check keeps the end of a second form from clearing the pointer that the first one still
// holds.
TForm1::~TForm1() {
    if (Form1 == this) {
        Form1 = nullptr;
    }
}

// Slot 0 gives Edit1 and slot 36 gives Edit37; a number outside that range gives null. Timer1Timer
// uses the result unchecked, so DisplaySlotCount must not exceed the size of DisplayBoxes. The
// members are filled by BuildWindow, so the result means something only after it has run.
TEdit* TForm1::DisplayBox(int slot) const {
    if (slot < 0 || slot >= static_cast<int>(DisplayBoxes.size())) {
        return nullptr;
    }
    return this->*DisplayBoxes[static_cast<std::size_t>(slot)];
}

void TForm1::BuildWindow() {
    SetName("Form1");
    SetCaption("LTR11 and 021 synch test.....");
    SetBounds(204, 286, 688, 631);
    SetClientSize(680, 604);

    // Top strip: the crate and slot lists, with the search button lying over its left end.
    Panel1 = Named(new TPanel(this), "Panel1", 0, 0, 680, 57, 0);
    Panel1->SetAlign(alTop);
    ComboBox1 = Named(new TComboBox(Panel1), "ComboBox1", 128, 16, 145, 21, 0);
    ComboBox2 = Named(new TComboBox(Panel1), "ComboBox2", 392, 16, 145, 21, 1);

    RadioGroup1 = Named(new TRadioGroup(this), "RadioGroup1", 0, 57, 680, 64, 3);
    RadioGroup1->SetAlign(alTop);
    RadioGroup1->SetCaption("LTR-021");
    // The position of a caption is also its meaning: ApplySyncType passes the item index straight
    // to LTR021_SetCrateSyncType. Reordering SyncTypeCaptions would therefore change what is sent
    // to the crate.
    for (const std::string_view entry : SyncTypeCaptions) {
        RadioGroup1->Items().Add(std::string(entry));
    }
    RadioGroup1->SetColumns(7);
    RadioGroup1->SetItemIndex(0);

    GroupBox2 = Named(new TGroupBox(this), "GroupBox2", 0, 121, 680, 483, 2);
    // Takes what the two strips above leave: its top is 57 + 64 = 121 and its height 604 - 121 =
    // 483. A change to either strip's height has to be carried through these numbers.
    GroupBox2->SetAlign(alClient);
    GroupBox2->SetCaption("LTR-11");

    Button1 = Named(new TButton(this), "Button1", 16, 16, 75, 25, 1);
    Button1->SetCaption("X");

    // SETTINGS
    GroupBox3 = Named(new TGroupBox(GroupBox2), "GroupBox3", 2, 15, 676, 66, 0);
    GroupBox3->SetAlign(alTop);
    GroupBox3->SetCaption("SETTINGS");
    Label1 = NewLabel(GroupBox3, "Label1", 16, 24, "NCH");
    SpinEdit1 = Named(new TSpinEdit(GroupBox3), "SpinEdit1", 48, 24, 57, 22, 0);
    SpinEdit1->SetMinValue(MinChannels);
    SpinEdit1->SetMaxValue(MaxChannels);
    SpinEdit1->SetValue(DefaultChannels);
    Label2 = NewLabel(GroupBox3, "Label2", 112, 24, "GAIN");
    ComboBox3 = Named(new TComboBox(GroupBox3), "ComboBox3", 144, 24, 105, 21, 1);
    for (const char* entry : {"10 V", "2.5V", "0.6V", "0.15V"}) {
        ComboBox3->Items().Add(entry);
    }
    ComboBox3->SetItemIndex(0);
    Label3 = NewLabel(GroupBox3, "Label3", 256, 24, "PRESCALE");
    ComboBox4 = Named(new TComboBox(GroupBox3), "ComboBox4", 320, 24, 105, 21, 2);
    // Filled from the table that START and the rate preview index, so a prescaler added there
    // appears here as well and the indexes stay in step.
    for (const std::int32_t prescaler : PrescalerTable) {
        ComboBox4->Items().Add(std::to_string(prescaler));
    }
    // The distance from the start of the table is the item index, so a default of 8 would select
    // item 1. DefaultPrescaler has to be in the table: a missing value would give 5, one past the
    // last entry.
    ComboBox4->SetItemIndex(
        static_cast<int>(std::find(PrescalerTable.begin(), PrescalerTable.end(), DefaultPrescaler) -
                         PrescalerTable.begin()));
    Label4 = NewLabel(GroupBox3, "Label4", 432, 24, "DEVIDER");
    SpinEdit2 = Named(new TSpinEdit(GroupBox3), "SpinEdit2", 488, 24, 57, 22, 3);
    SpinEdit2->SetMinValue(MinDivider);
    SpinEdit2->SetMaxValue(MaxDivider);
    SpinEdit2->SetValue(DefaultDivider);
    Edit38 = Named(new TEdit(GroupBox3), "Edit38", 560, 24, 97, 21, 4);
    // Output only. It stays "0" until the prescaler or divider changes or START writes the rate,
    // because the defaults set above run before any handler is bound.
    Edit38->SetText("0");
    Edit38->SetEnabled(false);

    // RECEIVE
    GroupBox1 = Named(new TGroupBox(GroupBox2), "GroupBox1", 2, 81, 676, 73, 1);
    GroupBox1->SetAlign(alTop);
    GroupBox1->SetCaption("RECEIVE");
    Button2 = Named(new TButton(GroupBox1), "Button2", 88, 24, 75, 25, 0);
    Button2->SetCaption("START");
    Button3 = Named(new TButton(GroupBox1), "Button3", 216, 24, 75, 25, 1);
    Button3->SetCaption("STOP");
    Label42 = NewLabel(GroupBox1, "Label42", 392, 24, "INTERNAL DELAY");
    SpinEdit3 = Named(new TSpinEdit(GroupBox1), "SpinEdit3", 496, 24, 121, 22, 2);
    SpinEdit3->SetMinValue(0); // equal limits: never clamped
    SpinEdit3->SetMaxValue(0);
    SpinEdit3->SetValue(1000000);

    // RESULTS: three columns of channel boxes, 24 pixels per row, each label 32 pixels left of
    // its box; then the marks and counts column. Keyboard order: Edit1 to Edit37 by number,
    // ListBox1, Button4.
    GroupBox4 = Named(new TGroupBox(GroupBox2), "GroupBox4", 2, 154, 676, 327, 2);
    // The three groups stack inside GroupBox2: 15 + 66 = 81, 81 + 73 = 154, and 154 + 327 = 481,
    // which leaves 2 pixels of the 483 at the bottom.
    GroupBox4->SetAlign(alClient);
    GroupBox4->SetCaption("RESULTS");
    struct GridColumn {
        int firstChannel, lastChannel, boxLeft;
    };
    // The columns hold 12 + 12 + 8 = 32 channels, the size of ChannelLabels, and stand 168 pixels
    // apart. The first boxes end at 40 + 121 = 161, clear of the next labels at 208 - 32 = 176.
    for (const GridColumn column : {GridColumn{1, 12, 40}, {13, 24, 208}, {25, 32, 376}}) {
        for (int n = column.firstChannel; n <= column.lastChannel; ++n) {
            // Rows restart in each column: channels 1, 13 and 25 all lie at 24, and channel 12 at
            // 24 * 12 = 288.
            const int top = 24 * (n - column.firstChannel + 1);
            const auto index = static_cast<std::size_t>(n - 1);
            // Channel 13 has index 12, so it fills Label17 ("CH13", left 176) and Edit13 (left
            // 208, tab order 12). Names come from n and members from the tables, so both tables
            // must stay in number order.
            this->*ChannelLabels[index] =
                NewLabel(GroupBox4, ("Label" + std::to_string(n + 4)).c_str(), column.boxLeft - 32,
                         top, "CH" + std::to_string(n));
            this->*DisplayBoxes[index] = Named(new TEdit(GroupBox4), "Edit" + std::to_string(n),
                                               column.boxLeft, top, 121, 21, n - 1);
        }
    }
    Label37 = NewLabel(GroupBox4, "Label37", 512, 24, "START");
    Edit33 = Named(new TEdit(GroupBox4), "Edit33", 544, 24, 121, 21, 32);
    Label38 = NewLabel(GroupBox4, "Label38", 512, 48, "SEC");
    Edit34 = Named(new TEdit(GroupBox4), "Edit34", 544, 48, 121, 21, 33);
    Label39 = NewLabel(GroupBox4, "Label39", 568, 80, "DATA/SYNCH");
    Edit35 = Named(new TEdit(GroupBox4), "Edit35", 544, 96, 121, 21, 34);
    // The MIN row lies above the MAX row; slot 35 (maximum) is Edit36, slot 36 (minimum) Edit37.
    Label40 = NewLabel(GroupBox4, "Label40", 512, 120, "MIN");
    Edit37 = Named(new TEdit(GroupBox4), "Edit37", 544, 120, 121, 21, 36);
    Label41 = NewLabel(GroupBox4, "Label41", 512, 144, "MAX");
    Edit36 = Named(new TEdit(GroupBox4), "Edit36", 544, 144, 121, 21, 35);
    Button4 = Named(new TButton(GroupBox4), "Button4", 544, 168, 121, 25, 38);
    Button4->SetCaption("RESET");
    ListBox1 = Named(new TListBox(GroupBox4), "ListBox1", 544, 200, 121, 105, 37);

    // Ticks twice a second to copy the display texts into the boxes. Until FormCreate has made
    // DisplayLock, a tick returns without touching them.
    Timer1 = new TTimer(this);
    Timer1->SetInterval(500);
    Timer1->SetEnabled(true);

    // Event bindings: exactly these.
    OnCreate = [this](TObject* s) { FormCreate(s); };
    // The handlers hold a plain pointer to the form, so none may be called after the form is
    // destroyed. This one waits for a live worker to end before DisplayLock goes.
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
    ComboBox1->OnChange = [this](TObject* s) { ComboBox1Change(s); };
    Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
    // The choices in ComboBox2 and SpinEdit1 have no handler of their own; they are read when
    // START is pressed.
    Button2->OnClick = [this](TObject* s) { Button2Click(s); };
    Button3->OnClick = [this](TObject* s) { Button3Click(s); };
    Button4->OnClick = [this](TObject* s) { Button4Click(s); };
    RadioGroup1->OnClick = [this](TObject* s) { RadioGroup1Click(s); };
    // Shares the radio group's handler, so a change here refreshes the enabled state and, with a
    // sync unit present, sends the sync type again.
    SpinEdit3->OnChange = [this](TObject* s) { RadioGroup1Click(s); };
    // Prescaler and divider share one handler, since the previewed rate depends on both.
    ComboBox4->OnChange = [this](TObject* s) { SpinEdit2Change(s); };
    SpinEdit2->OnChange = [this](TObject* s) { SpinEdit2Change(s); };
}
