#include "LTR11RECTHREAD.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "decimaltext.h"
#include "fixedvaluetext.h"
#include "modulereceiver.h"
#include "runstate.h"

std::uint32_t RawWords[BufferCapacity];
std::uint32_t TimeMarks[BufferCapacity];
double SampleValues[BufferCapacity];

namespace {

// Slots 34 to 36 for one change. The texts are built before the lock is taken, so that the
// lock is held only for the stores.
void PublishChange(const MarkChange& change) {
    std::string period = DecimalText(change.Period);
    std::string max_text;
    std::string min_text;
    if (change.Counted) {
        max_text = DecimalText(change.MaxWords);
        min_text = DecimalText(change.MinWords);
    }
    std::lock_guard guard(*DisplayLock);
    DisplayText[PeriodSlot] = std::move(period);
    if (change.Counted) {
        DisplayText[MaxSlot] = std::move(max_text);
        DisplayText[MinSlot] = std::move(min_text);
    }
}

// The first frame of the block and the marks of the last word received in this run.
void PublishBlock(const RunBlock& block) {
    const std::string separator = DecimalSeparator();
    // Slots 0 to 31 are the only channel slots; a larger count shows its first 32 channels.
    const int channels = std::clamp<std::int32_t>(block.ChannelCount, 0, ChannelSlotCount);
    std::array<std::string, ChannelSlotCount> values;
    for (int i = 0; i < channels; ++i) {
        values[static_cast<std::size_t>(i)] = FixedValueText(block.Values[i], separator);
    }
    std::string start = DecimalText(block.StartMark);
    std::string sec = DecimalText(block.SecMark);
    std::lock_guard guard(*DisplayLock);
    for (int i = 0; i < channels; ++i) {
        DisplayText[static_cast<std::size_t>(i)] = std::move(values[static_cast<std::size_t>(i)]);
    }
    DisplayText[StartMarkSlot] = std::move(start);
    DisplayText[SecMarkSlot] = std::move(sec);
}

bool TakeResetRequest() {
    if (ResetRequest.load() == 1) {
        ResetRequest.store(0);
        return true;
    }
    return false;
}

} // namespace

LTR11THREAD::LTR11THREAD(bool CreateSuspended) : TThread(CreateSuspended) {
    FreeOnTerminate = true;
}

void LTR11THREAD::Execute() {
    ResetRequest.store(0);
    try {
        TThread::NameThreadForDebugging("LTR11THREAD");
    } catch (...) {
        // Naming is for debuggers only and must never stop a run.
    }
    // A fault such as running out of memory for a text ends the run as a library failure
    // does: the module is stopped and WorkerAlive falls, so STOP can close the module.
    ModuleReceiver receiver(
        Ltr11Module, ModuleBuffers{RawWords, TimeMarks, SampleValues, BufferCapacity}, Running);
    receiver.Run(
        [](const RunChange& change) {
            PublishChange(change.Change);
            return TakeResetRequest();
        },
        PublishBlock);
    WorkerAlive.store(false, std::memory_order_release);
}
