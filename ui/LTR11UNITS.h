// Unit LTR11UNITS: the tool's only window. Every setting is the value of one of its controls; the
// crate state and the run state live in acquisition/, not here.
#pragma once

#include "forms/forms.h"

class TForm1 : public TForm {
public:
    TForm1();
    ~TForm1() override;

    // Controls, named and nested as in the window definition (LTR11UNITS_window.cpp). The
    // containers own them.
    TPanel* Panel1;
    TComboBox* ComboBox1;     // crate serials
    TComboBox* ComboBox2;     // LTR11 slot numbers
    TButton* Button1;         // "X": search again
    TRadioGroup* RadioGroup1; // "LTR-021": sync type
    TGroupBox* GroupBox2;     // "LTR-11"
    TGroupBox* GroupBox3;     // "SETTINGS"
    TLabel* Label1;
    TSpinEdit* SpinEdit1; // NCH
    TLabel* Label2;
    TComboBox* ComboBox3; // GAIN (read by nothing)
    TLabel* Label3;
    TComboBox* ComboBox4; // PRESCALE
    TLabel* Label4;
    TSpinEdit* SpinEdit2; // DEVIDER
    TEdit* Edit38;        // rate text
    TGroupBox* GroupBox1; // "RECEIVE"
    TButton* Button2;     // START
    TButton* Button3;     // STOP
    TLabel* Label42;
    TSpinEdit* SpinEdit3; // INTERNAL DELAY
    TGroupBox* GroupBox4; // "RESULTS"
    // Display boxes: Edit(k+1) shows DisplayText slot k.
    TEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10;
    TEdit *Edit11, *Edit12, *Edit13, *Edit14, *Edit15, *Edit16, *Edit17, *Edit18, *Edit19;
    TEdit *Edit20, *Edit21, *Edit22, *Edit23, *Edit24, *Edit25, *Edit26, *Edit27, *Edit28;
    TEdit *Edit29, *Edit30, *Edit31, *Edit32, *Edit33, *Edit34, *Edit35, *Edit36, *Edit37;
    // Label(n+4) is "CH"n beside Edit n; Label37 to Label41 label the fourth column.
    TLabel *Label5, *Label6, *Label7, *Label8, *Label9, *Label10, *Label11, *Label12, *Label13;
    TLabel *Label14, *Label15, *Label16, *Label17, *Label18, *Label19, *Label20, *Label21;
    TLabel *Label22, *Label23, *Label24, *Label25, *Label26, *Label27, *Label28, *Label29;
    TLabel *Label30, *Label31, *Label32, *Label33, *Label34, *Label35, *Label36, *Label37;
    TLabel *Label38, *Label39, *Label40, *Label41;
    TButton* Button4; // RESET
    TListBox* ListBox1;
    TTimer* Timer1;

    // Display box Edit(k+1) for slot k, 0 to 36; nullptr outside.
    TEdit* DisplayBox(int slot) const;

    // Window and discovery (LTR11UNITS_discovery.cpp).
    void FormCreate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void Button1Click(TObject* Sender);
    void ComboBox1Change(TObject* Sender);
    void IndicateFoundedCrates();
    void IndicateFoundedSlots();
    void ShowFormState();
    void Timer1Timer(TObject* Sender);
    void OpenLTR_SEARH_LTR();
    void SETONLTR_AND_FIND_11();

    // Measurement control (LTR11UNITS_measurement.cpp).
    void Button2Click(TObject* Sender);
    void Button3Click(TObject* Sender);
    void Button4Click(TObject* Sender);
    void RadioGroup1Click(TObject* Sender);
    void SpinEdit2Change(TObject* Sender);

private:
    void BuildWindow();
    void SearchSequence();
    // Ends a worker that is still alive the way STOP does: clears Running and waits in 100 ms
    // steps until the worker has cleared WorkerAlive. Returns at once when none is alive.
    void WaitForWorker();
};

extern TForm1* Form1;

// Sends the item index of Form1->RadioGroup1 to crate SelectedCrate through the LTR021 unit.
// Callers test SyncUnitPresent first.
void ApplySyncType();
