// The window's own methods: creation and close, the search and the crate change, the two lists,
// the enabling rule and the display refresh; and the crate-system steps they run.
#include <cstring>
#include <string>

#include "LTR11UNITS.h"
#include "crateinterface.h"
#include "cratestate.h"
#include "runstate.h"

namespace {

// SelectedCrate comes from a list's item index, which is -1 when no entry is selected.
bool CrateIndexValid(std::int32_t index) {
    return index >= 0 && index < CrateTableSize;
}

std::string SerialText(const char (&serial)[SerialSize]) {
    return std::string(serial, strnlen(serial, SerialSize));
}

} // namespace

void TForm1::FormCreate(TObject*) {
    SearchSequence();
    DisplayLock.emplace();
}

void TForm1::FormClose(TObject*, TCloseAction&) {
    // A run still going would keep using DisplayLock and DisplayText after they are gone, so it
    // is ended first, as STOP ends it, and the module closed.
    if (WorkerAlive.load(std::memory_order_acquire)) {
        WaitForWorker();
        LTR11_Close(&Ltr11Module);
    }
    DisplayLock.reset();
}

void TForm1::Button1Click(TObject*) {
    SearchSequence();
}

void TForm1::SearchSequence() {
    OpenLTR_SEARH_LTR();
    IndicateFoundedCrates();
    SETONLTR_AND_FIND_11();
    IndicateFoundedSlots();
    ShowFormState();
}

void TForm1::ComboBox1Change(TObject*) {
    SelectedCrate = ComboBox1->ItemIndex();
    SETONLTR_AND_FIND_11();
    IndicateFoundedSlots();
    if (SyncUnitPresent) {
        ApplySyncType();
    }
    ShowFormState();
}

void TForm1::IndicateFoundedCrates() {
    ComboBox1->Items().Clear();
    for (int i = 0; i < CrateCount && i < CrateTableSize; ++i) {
        ComboBox1->Items().Add(SerialText(CrateSerials[i]));
    }
    ComboBox1->SetItemIndex(0);
}

void TForm1::IndicateFoundedSlots() {
    ComboBox2->Items().Clear();
    for (int i = 0; i < Ltr11SlotCount && i < SlotCount; ++i) {
        ComboBox2->Items().Add(std::to_string(Ltr11Slots[i]));
    }
    ComboBox2->SetItemIndex(0);
}

void TForm1::ShowFormState() {
    const bool running = Running.load();
    Button1->SetEnabled(!running);
    ComboBox1->SetEnabled(!running);
    ComboBox2->SetEnabled(!running);
    GroupBox1->SetEnabled(true);
    GroupBox2->SetEnabled(true);
    RadioGroup1->SetEnabled(SyncUnitPresent);
    GroupBox4->SetEnabled(true);
    GroupBox3->SetEnabled(!running);
    Button2->SetEnabled(!running);
    Button3->SetEnabled(running);
}

void TForm1::Timer1Timer(TObject*) {
    // A tick that is still queued when the window closes finds the lock gone.
    if (!DisplayLock) {
        return;
    }
    std::lock_guard guard(*DisplayLock);
    for (int k = 0; k < DisplaySlotCount; ++k) {
        DisplayBox(k)->SetText(DisplayText[static_cast<std::size_t>(k)]);
    }
}

void TForm1::OpenLTR_SEARH_LTR() {
    LTR_Init(&CrateConnection);
    CrateConnection.Channel = 0;
    CrateCount = 0;
    const std::int32_t status = LTR_Open(&CrateConnection);
    if (status == 0) {
        LTR_GetCrates(&CrateConnection, CrateSerials);
        SelectedCrate = 0;
    }
    // Counts the non-empty entries wherever they stand; the list shows the first CrateCount.
    for (const auto& serial : CrateSerials) {
        if (serial[0] != '\0') {
            ++CrateCount;
        }
    }
}

void TForm1::SETONLTR_AND_FIND_11() {
    // Without a selected crate there is no serial to open: the scan leaves everything as a
    // failed open would.
    if (!CrateIndexValid(SelectedCrate)) {
        return;
    }
    CrateConnection.Channel = 0;
    std::memcpy(CrateConnection.CrateSerial, CrateSerials[SelectedCrate], SerialSize);
    if (LTR_Open(&CrateConnection) != 0) {
        return;
    }
    SyncUnitPresent = false;
    std::uint16_t ids[SlotCount] = {};
    if (LTR_GetCrateModules(&CrateConnection, ids) != 0) {
        return;
    }
    Ltr11SlotCount = 0;
    for (int slot = 1; slot <= SlotCount; ++slot) {
        const std::uint16_t id = ids[slot - 1];
        if (id == Ltr11ModuleId) {
            Ltr11Slots[Ltr11SlotCount] = slot;
            ++Ltr11SlotCount;
        } else if (id == SyncModuleId) {
            SyncUnitPresent = true;
        }
    }
}

void ApplySyncType() {
    // No selected crate, no serial to address; no window, no choice: nothing is sent.
    if (!CrateIndexValid(SelectedCrate) || Form1 == nullptr) {
        return;
    }
    LTR021_Init(&SyncUnitRecord);
    LTR021_Open(&SyncUnitRecord, CrateConnection.ServerAddress, CrateConnection.ServerPort,
                CrateSerials[SelectedCrate]);
    LTR021_SetCrateSyncType(&SyncUnitRecord, Form1->RadioGroup1->ItemIndex());
    LTR021_Close(&SyncUnitRecord);
}
