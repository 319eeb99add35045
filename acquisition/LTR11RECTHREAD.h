// The acquisition worker: receives quarter-second blocks from the opened, configured LTR11,
// counts the data words between time-mark changes and publishes texts for the window.
#pragma once

#include <cstdint>

#include "forms/forms.h"
#include "modulereceiver.h"

extern std::uint32_t RawWords[BufferCapacity];
extern std::uint32_t TimeMarks[BufferCapacity];
extern double SampleValues[BufferCapacity];

class LTR11THREAD : public TThread {
public:
    // Created running (CreateSuspended false) through TThread::Create<LTR11THREAD>(false); frees
    // itself when Execute returns.
    explicit LTR11THREAD(bool CreateSuspended);

protected:
    void Execute() override;
};
