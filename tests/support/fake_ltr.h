// A recording fake of the three crate-system client libraries. Linked in place of
// platform/ltr/, it implements every function of crate/*.h: each call is appended to the call
// log as one text line, and its status (and the data it hands back) comes from a script that
// the test sets up beforehand.
//
// Log lines look like  LTR11_Open(0x7F000001,40711,"EMU000001",2)  : the function name and
// the arguments that matter, serials as the text up to the first zero (at most 16 characters).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "crateinterface.h"

// Failure statuses the tests script. Any negative status is a failure to the tool; a provider's
// headers need not name these, so the values of the bundled headers stand in where they do not.
#ifndef LTR_ERROR_CONNECT
#define LTR_ERROR_CONNECT (-4)
#endif
#ifndef LTR_ERROR_CONNECTION_LOST
#define LTR_ERROR_CONNECTION_LOST (-8)
#endif
#ifndef LTR_ERROR_REPLY_TIMEOUT
#define LTR_ERROR_REPLY_TIMEOUT (-9)
#endif
#ifndef LTR_ERROR_CRATE_OPEN_FAILED
#define LTR_ERROR_CRATE_OPEN_FAILED (-11)
#endif
#ifndef LTR_ERROR_MODULE_LIST_FAILED
#define LTR_ERROR_MODULE_LIST_FAILED (-12)
#endif
#ifndef LTR_ERROR_SLOT_BUSY
#define LTR_ERROR_SLOT_BUSY (-16)
#endif
#ifndef LTR_ERROR_NO_SYNC_UNIT
#define LTR_ERROR_NO_SYNC_UNIT (-17)
#endif
#ifndef LTR_ERROR_OVERFLOW
#define LTR_ERROR_OVERFLOW (-22)
#endif
#ifndef LTR11_ERROR_DIVIDER
#define LTR11_ERROR_DIVIDER (-41)
#endif
#ifndef LTR11_ERROR_RATE_TOO_HIGH
#define LTR11_ERROR_RATE_TOO_HIGH (-42)
#endif
#ifndef LTR11_ERROR_DATA_ORDER
#define LTR11_ERROR_DATA_ORDER (-47)
#endif

namespace fake_ltr {

// One scripted answer of LTR_Recv.
struct RecvBlock {
    int32_t status = 0;            // negative: returned as is, nothing written
    std::vector<uint32_t> data;    // words to deliver (at most `size` are taken)
    std::vector<uint32_t> marks;   // time-mark word per data word (padded with 0)
    bool wait_for_release = false; // block inside the call until release_recv()
};

// One scripted answer of LTR11_ProcessData.
struct ProcessResult {
    int32_t status = 0;
    std::vector<double> values;      // written to dest (at most *size entries)
    std::optional<int32_t> size_out; // what *size becomes (default: values.size())
    std::function<void()> action;    // runs inside the call first (may throw, to inject a fault)
};

struct Script {
    // Per-function status queues: the front is used (and removed) by the next call; an empty
    // queue gives the default status, 0.
    std::deque<int32_t> ltr_open, get_crates, get_modules, ltr11_open, set_adc, ltr021_open,
        set_sync;
    std::vector<std::string> crates; // what LTR_GetCrates writes, entry by entry
    std::vector<uint16_t> modules;   // what LTR_GetCrateModules writes (padded with 0)
    std::function<void(uint16_t ids[16], const LtrConnection&)> modules_for; // overrides modules
    std::optional<double> channel_rate; // what LTR11_SetADC writes into ChannelRate
    std::deque<RecvBlock> recv;         // LTR_Recv answers; empty queue: 0 words
    bool recv_wait_when_empty = false;  // empty queue: wait up to timeout / release
    std::deque<ProcessResult> process;  // empty queue: status 0, nothing written
    // Run inside LTR11_Start / LTR11_Stop on the calling thread, without the fake's lock held.
    std::function<void()> on_ltr11_start, on_ltr11_stop;
};

// The script and the log are shared by every thread and guarded by one lock.
void reset(); // empty script, empty log, no waiting receive
void set_script(Script script);
void edit_script(const std::function<void(Script&)>& edit);
std::vector<std::string> calls(); // a copy of the log
void clear_calls();
// Names only ("LTR11_Open", ...), in order.
std::vector<std::string> call_names();
// Lets a receive that waits for release return (now or when it starts waiting).
void release_recv();
// Waits until a receive is blocked waiting for release_recv() or `timeout_ms` passes.
bool wait_until_recv_blocked(int timeout_ms);
// Waits until the log holds a line beginning with `prefix`.
bool wait_for_call(const std::string& prefix, int timeout_ms);

} // namespace fake_ltr
