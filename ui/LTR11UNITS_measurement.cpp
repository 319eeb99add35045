// Measurement control: START, STOP, RESET, the sync-type change and the rate preview.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "LTR11RECTHREAD.h"
#include "LTR11UNITS.h"
#include "cratestate.h"
#include "generalvaluetext.h"
#include "moduleconfig.h"
#include "ratesettings.h"
#include "runstate.h"

namespace {

bool PrescalerIndexValid(int index) {
    return index >= 0 && index < static_cast<int>(PrescalerTable.size());
}

std::string RateText(long double hertz) {
    return GeneralValueText(hertz, DecimalSeparator()) + " Hz";
}

} // namespace

void TForm1::WaitForWorker() {
    // The lock exists from the end of FormCreate to FormClose; a form driven before or after
    // that waits the same way without it.
    const auto lock = [] {
        if (DisplayLock) {
            DisplayLock->lock();
        }
    };
    const auto unlock = [] {
        if (DisplayLock) {
            DisplayLock->unlock();
        }
    };
    lock();
    while (WorkerAlive.load(std::memory_order_acquire)) {
        unlock();
        Running.store(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        lock();
    }
    unlock();
}

void TForm1::Button2Click(TObject*) {
    // A worker that ended its run by itself may still be stopping the module while START is
    // usable again; one worker at a time, and the module is not touched before it is done.
    WaitForWorker();

    if (SyncUnitPresent) {
        ApplySyncType();
    }
    LTR11_Init(&Ltr11Module);
    SelectedCrate = ComboBox1->ItemIndex();
    const int slotIndex = ComboBox2->ItemIndex();
    const int prescalerIndex = ComboBox4->ItemIndex();
    // Without a crate, a slot or a prescaler chosen from the lists there is nothing to open.
    if (SelectedCrate < 0 || SelectedCrate >= CrateTableSize || slotIndex < 0 ||
        slotIndex >= Ltr11SlotCount || !PrescalerIndexValid(prescalerIndex)) {
        ShowFormState();
        return;
    }
    const std::int32_t slot = Ltr11Slots[slotIndex];

    if (LTR11_Open(&Ltr11Module, CrateConnection.ServerAddress, CrateConnection.ServerPort,
                   CrateSerials[SelectedCrate], slot) != 0) {
        ShowFormState();
        return;
    }

    // The spin edit is clamped when it loses the focus, which pressing START brings about; the
    // count is bounded here too because it sizes the channel table and the display slots.
    const std::int32_t channels = std::clamp(SpinEdit1->Value(), MinChannels, MaxChannels);
    WriteModuleConfiguration(Ltr11Module, channels, SpinEdit2->Value(),
                             PrescalerTable[static_cast<std::size_t>(prescalerIndex)]);

    const std::int32_t status = LTR11_SetADC(&Ltr11Module);
    Edit38->SetText(RateText(TotalRateHz(Ltr11Module.ChannelCount, Ltr11Module.ChannelRate)));
    if (status == 0) {
        WorkerAlive.store(true);
        Running.store(true);
        try {
            TThread::Create<LTR11THREAD>(false);
        } catch (...) {
            // No worker: back to idle with the module left open and configured; the error
            // goes on to the error box.
            Running.store(false);
            WorkerAlive.store(false);
            ShowFormState();
            throw;
        }
    }
    ShowFormState();
}

void TForm1::Button3Click(TObject*) {
    WaitForWorker();
    LTR11_Close(&Ltr11Module);
    ShowFormState();
}

void TForm1::Button4Click(TObject*) {
    ResetRequest.store(1);
}

void TForm1::RadioGroup1Click(TObject*) {
    ShowFormState();
    if (SyncUnitPresent) {
        ApplySyncType();
    }
}

void TForm1::SpinEdit2Change(TObject*) {
    Ltr11Module.Divider = SpinEdit2->Value();
    const int prescalerIndex = ComboBox4->ItemIndex();
    // A prescaler text typed that names no entry gives no rate; the box keeps its text.
    if (!PrescalerIndexValid(prescalerIndex)) {
        return;
    }
    Ltr11Module.Prescaler = PrescalerTable[static_cast<std::size_t>(prescalerIndex)];
    // 32-bit arithmetic that wraps, done unsigned so the wrap is defined.
    const auto divisor =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(Ltr11Module.Prescaler) *
                                  (static_cast<std::uint32_t>(Ltr11Module.Divider) + 1u));
    // The zero divisor is caught here rather than by a floating-point trap: traps stay off
    // because they would also fire inside the toolkit. Overflow and invalid operations cannot
    // occur for any 32-bit divisor.
    if (divisor == 0) {
        throw EZeroDivide("Floating point division by zero.");
    }
    Edit38->SetText(RateText(ConversionRateHz(static_cast<long double>(divisor))));
}
