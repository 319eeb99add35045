/*
 * Runs one module from start to stop: each pass sizes a request, receives raw words and marks,
 * feeds the marks to the statistics, converts the words and reports the block. The handlers run on
 * the calling thread inside the loop, so a slow one delays the next receive. The running flag is
 * the one way out of the loop apart from an exception, and failures clear it too.
 */
#include "modulereceiver.h"

#include <algorithm>

#include "blocksize.h"

ModuleReceiver::ModuleReceiver(Ltr11Record& module, ModuleBuffers buffers,
                               std::atomic<bool>& running, std::int32_t skipChanges,
                               std::uint32_t receiveTimeoutMs)
    : module_(module), buffers_(buffers), running_(running), receive_timeout_ms_(receiveTimeoutMs) {
    stats_.SkipCount = skipChanges;
}

ReceiveOutcome ModuleReceiver::Run(const ChangeHandler& onChange, const BlockHandler& onBlock) {
    // Acquire turns exceptions from the loop into a Fault outcome, so the stop below is reached
    // after those as well.
    const ReceiveOutcome outcome = Acquire(onChange, onBlock);
    StopModule();
    return outcome;
}

ReceiveOutcome ModuleReceiver::Acquire(const ChangeHandler& onChange, const BlockHandler& onBlock) {
    LTR11_Start(&module_);
    try {
        return ReceiveBlocks(onChange, onBlock);
    } catch (...) {
        // The run ends as after a library failure, so the caller still stops the module.
        running_.store(false);
        return ReceiveOutcome{ReceiveEnd::Fault, 0};
    }
}

void ModuleReceiver::StopModule() {
    LTR11_Stop(&module_);
}

ReceiveOutcome ModuleReceiver::ReceiveBlocks(const ChangeHandler& onChange,
                                             const BlockHandler& onBlock) {
    ReceiveOutcome outcome;
    while (running_.load(std::memory_order_acquire)) {
        const std::int32_t channel_count = module_.ChannelCount;
        const std::int32_t frames = FramesPerBlock(module_.ChannelRate);
        // At 2 kHz and 4 channels this is 500 frames, hence 2000 words.
        const std::int32_t request = WordsToRequest(frames, channel_count, buffers_.Capacity);
        std::int32_t words_received =
            LTR_Recv(&module_.Connection, buffers_.RawWords, buffers_.TimeMarks,
                     static_cast<std::uint32_t>(request), receive_timeout_ms_);
        // Handled before any counting, so a negative status never reaches the word total or the
        // statistics.
        if (words_received < 0) {
            running_.store(false);
            outcome = ReceiveOutcome{ReceiveEnd::ReceiveFailed, words_received};
            continue;
        }
        // The library promises at most the words asked for; the buffers end there regardless.
        words_received = std::min(words_received, request);
        // Kept apart because the conversion gets a pointer to words_received and may change it.
        const std::int32_t received = words_received;
        const std::int64_t words_before = run_words_;
        run_words_ += words_received;
        // The marks are counted before the conversion, so changes are reported even for a block
        // that then fails to convert. Consume stores the new marks before it calls back, which is
        // why the event can read them from stats_.
        stats_.Consume(buffers_.TimeMarks, words_received, [&](const MarkChange& change) {
            RunChange event;
            event.Change = change;
            // Index restarts at 0 in each block: after 1000 earlier words, Index 4 is word 1005 of
            // the run.
            event.RunWords = words_before + change.Index + 1;
            event.StartMark = stats_.LastStartMark;
            event.SecMark = stats_.LastSecMark;
            return onChange ? onChange(event) : false;
        });
        const std::int32_t status = LTR11_ProcessData(&module_, buffers_.RawWords,
                                                      buffers_.SampleValues, &words_received, 1, 1);
        if (status != 0) {
            running_.store(false);
            outcome = ReceiveOutcome{ReceiveEnd::ConversionFailed, status};
            continue;
        }
        // A block that came short or empty is reported too, as long as its conversion succeeded.
        if (onBlock) {
            RunBlock block;
            block.ChannelCount = channel_count;
            block.Words = received;
            block.RunWords = run_words_;
            block.Values = buffers_.SampleValues;
            block.StartMark = stats_.LastStartMark;
            block.SecMark = stats_.LastSecMark;
            onBlock(block);
        }
    }
    return outcome;
}
