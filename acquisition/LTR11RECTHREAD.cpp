#include "LTR11RECTHREAD.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "blocksize.h"
#include "decimaltext.h"
#include "fixedvaluetext.h"
#include "ltr11api.h"
#include "ltrapi.h"
#include "runstate.h"
#include "timemarkstats.h"

std::uint32_t RawWords[BufferCapacity];
std::uint32_t TimeMarks[BufferCapacity];
double SampleValues[BufferCapacity];

namespace {

constexpr std::uint32_t ReceiveTimeoutMs = 10000;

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
void PublishBlock(std::int32_t channelCount, const TimeMarkStats& stats) {
    const char separator = DecimalSeparator();
    // Slots 0 to 31 are the only channel slots; a larger count shows its first 32 channels.
    const int channels = std::clamp<std::int32_t>(channelCount, 0, ChannelSlotCount);
    std::array<std::string, ChannelSlotCount> values;
    for (int i = 0; i < channels; ++i) {
        values[static_cast<std::size_t>(i)] = FixedValueText(SampleValues[i], separator);
    }
    std::string start = DecimalText(stats.LastStartMark);
    std::string sec = DecimalText(stats.LastSecMark);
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

void ReceiveBlocks(TimeMarkStats& stats) {
    while (Running.load(std::memory_order_acquire)) {
        const std::int32_t channel_count = Ltr11Module.ChannelCount;
        const std::int32_t frames = FramesPerBlock(Ltr11Module.ChannelRate);
        const std::int32_t request = WordsToRequest(frames, channel_count, BufferCapacity);
        std::int32_t words_received =
            LTR_Recv(&Ltr11Module.Connection, RawWords, TimeMarks,
                     static_cast<std::uint32_t>(request), ReceiveTimeoutMs);
        if (words_received < 0) {
            Running.store(false);
            continue;
        }
        // The library promises at most the words asked for; the buffers end there regardless.
        words_received = std::min(words_received, request);
        stats.Consume(TimeMarks, words_received, [](const MarkChange& change) {
            PublishChange(change);
            return TakeResetRequest();
        });
        if (LTR11_ProcessData(&Ltr11Module, RawWords, SampleValues, &words_received, 1, 1) != 0) {
            Running.store(false);
            continue;
        }
        PublishBlock(channel_count, stats);
    }
}

} // namespace

LTR11THREAD::LTR11THREAD(bool CreateSuspended) : TThread(CreateSuspended) {
    FreeOnTerminate = true;
}

void LTR11THREAD::Execute() {
    ResetRequest.store(0);
    TimeMarkStats stats;
    try {
        TThread::NameThreadForDebugging("LTR11THREAD");
    } catch (...) {
        // Naming is for debuggers only and must never stop a run.
    }
    LTR11_Start(&Ltr11Module);
    try {
        ReceiveBlocks(stats);
    } catch (...) {
        // Only a fault such as running out of memory for a text lands here. The run ends as
        // after a library failure: the module is stopped and WorkerAlive falls, so STOP can
        // close the module.
        Running.store(false);
    }
    LTR11_Stop(&Ltr11Module);
    WorkerAlive.store(false, std::memory_order_release);
}
