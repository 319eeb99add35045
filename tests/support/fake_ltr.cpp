/*
 * Stands in for the client libraries by logging calls and replaying scripted answers. Tests fill a
 * Script, and the code under test then calls the extern "C" functions, which first append a log
 * line and then take their results from that script. Script, log and receive flags sit in one
 * State behind one mutex, and a condition variable wakes the tests' waits as well as a blocked
 * LTR_Recv. The mutex is not recursive, so helpers that lock it are called before a function takes
 * it itself.
 */
#include "fake_ltr.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace fake_ltr {
namespace {

// The table shapes and default server the interface fixes; the fake builds against any
// provider's headers, which need not name them.
constexpr int CrateEntries = 16;
constexpr int SerialChars = 16;
constexpr int SlotEntries = 16;
constexpr uint32_t DefaultAddress = 0x7F000001u;
constexpr uint16_t DefaultPort = 40711;

// Everything here is read and written under lock. The single condition variable serves both new
// log lines and the two receive flags, so wakers use notify_all and each waiter checks its own
// predicate.
struct State {
    std::mutex lock;
    std::condition_variable changed;
    Script script;
    std::vector<std::string> log;
    bool released = false;
    bool recv_blocked = false;
};

// Built on first use, so it is ready even for calls made during static initialisation.
State& state() {
    static State s;
    return s;
}

std::string serial_text(const char* serial) {
    if (serial == nullptr) {
        return "(null)";
    }
    // A serial that fills all 16 characters has no terminating zero; strnlen stops the read at the
    // field's end.
    return std::string(serial, strnlen(serial, SerialChars));
}

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

void record(std::string line) {
    State& s = state();
    std::lock_guard g(s.lock);
    s.log.push_back(std::move(line));
    s.changed.notify_all();
}

// The member pointer selects which queue of the script to pop. With ltr_open holding {-4, 0}, the
// first open returns -4, the second 0, and later ones the default 0.
int32_t take(std::deque<int32_t> Script::*queue) {
    State& s = state();
    std::lock_guard g(s.lock);
    auto& q = s.script.*queue;
    if (q.empty()) {
        return 0;
    }
    const int32_t v = q.front();
    q.pop_front();
    return v;
}

} // namespace

void reset() {
    State& s = state();
    std::lock_guard g(s.lock);
    s.script = Script{};
    s.log.clear();
    // Drops a release left over from an earlier test, which would otherwise let the next waiting
    // receive return at once.
    s.released = false;
    s.recv_blocked = false;
    s.changed.notify_all();
}

void set_script(Script script) {
    State& s = state();
    std::lock_guard g(s.lock);
    s.script = std::move(script);
}

void edit_script(const std::function<void(Script&)>& edit) {
    State& s = state();
    std::lock_guard g(s.lock);
    // The callback runs with the lock held, so it must change only the Script it is given; calling
    // calls() or any recording function from it would deadlock.
    edit(s.script);
}

std::vector<std::string> calls() {
    State& s = state();
    std::lock_guard g(s.lock);
    return s.log;
}

void clear_calls() {
    State& s = state();
    std::lock_guard g(s.lock);
    s.log.clear();
}

std::vector<std::string> call_names() {
    std::vector<std::string> names;
    for (const auto& line : calls()) {
        names.push_back(line.substr(0, line.find('(')));
    }
    return names;
}

void release_recv() {
    State& s = state();
    std::lock_guard g(s.lock);
    // The flag stays set until a waiting receive consumes it, so a release made before the receive
    // starts is not lost. Two releases in a row without a receive between them count as one.
    s.released = true;
    // The released receive no longer counts as blocked, so that a wait that follows sees the
    // next receive block rather than this one.
    s.recv_blocked = false;
    s.changed.notify_all();
}

bool wait_until_recv_blocked(int timeout_ms) {
    State& s = state();
    std::unique_lock g(s.lock);
    return s.changed.wait_for(g, std::chrono::milliseconds(timeout_ms),
                              [&] { return s.recv_blocked; });
}

// Lines logged before this call count as well, so clear_calls() must come first to wait for a
// fresh one. The prefix "LTR11_Open(" matches that function whatever its arguments.
bool wait_for_call(const std::string& prefix, int timeout_ms) {
    State& s = state();
    std::unique_lock g(s.lock);
    return s.changed.wait_for(g, std::chrono::milliseconds(timeout_ms), [&] {
        return std::any_of(s.log.begin(), s.log.end(),
                           [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    });
}

} // namespace fake_ltr

using namespace fake_ltr;

extern "C" {

int32_t LTR_Init(LtrConnection* conn) {
    record("LTR_Init()");
    if (conn != nullptr) {
        std::memset(conn, 0, sizeof *conn);
        conn->ServerAddress = DefaultAddress;
        conn->ServerPort = DefaultPort;
    }
    return 0;
}

int32_t LTR_Open(LtrConnection* conn) {
    record("LTR_Open(\"" + serial_text(conn ? conn->CrateSerial : nullptr) + "\"," +
           std::to_string(conn ? conn->Channel : 0) + ")");
    return take(&Script::ltr_open);
}

int32_t LTR_Close(LtrConnection*) {
    record("LTR_Close()");
    return 0;
}

int32_t LTR_GetCrates(LtrConnection*, char serials[CrateEntries][SerialChars]) {
    record("LTR_GetCrates()");
    const int32_t status = take(&Script::get_crates);
    State& s = state();
    std::lock_guard g(s.lock);
    for (int i = 0; i < CrateEntries; ++i) {
        std::memset(serials[i], 0, SerialChars);
        if (static_cast<size_t>(i) < s.script.crates.size()) {
            const std::string& c = s.script.crates[static_cast<size_t>(i)];
            // A name of 16 characters or more fills the entry with no terminating zero, and the
            // rest is cut off. The table is written even when the scripted status is a failure.
            std::memcpy(serials[i], c.data(), std::min<size_t>(c.size(), SerialChars));
        }
    }
    return status;
}

int32_t LTR_GetCrateModules(LtrConnection* conn, uint16_t ids[SlotEntries]) {
    record("LTR_GetCrateModules(\"" + serial_text(conn ? conn->CrateSerial : nullptr) + "\")");
    const int32_t status = take(&Script::get_modules);
    State& s = state();
    std::lock_guard g(s.lock);
    if (s.script.modules_for) {
        // Called under the lock, so modules_for must not call back into the fake.
        s.script.modules_for(ids, *conn);
    } else {
        for (int i = 0; i < SlotEntries; ++i) {
            ids[i] = static_cast<size_t>(i) < s.script.modules.size()
                         ? s.script.modules[static_cast<size_t>(i)]
                         : 0;
        }
    }
    return status;
}

int32_t LTR_Recv(LtrConnection*, uint32_t* data, uint32_t* marks, uint32_t size,
                 uint32_t timeout_ms) {
    record("LTR_Recv(" + std::to_string(size) + "," + std::to_string(timeout_ms) + ")");
    State& s = state();
    std::unique_lock g(s.lock);
    RecvBlock block;
    if (!s.script.recv.empty()) {
        block = std::move(s.script.recv.front());
        s.script.recv.pop_front();
    } else if (s.script.recv_wait_when_empty) {
        block.wait_for_release = true;
    }
    // The wait gives up the lock, so other threads can go on logging and releasing. It ends on a
    // release or after timeout_ms, and either way the block's status and data are then delivered;
    // a block made for an empty queue delivers 0 words.
    if (block.wait_for_release) {
        s.recv_blocked = true;
        s.changed.notify_all();
        s.changed.wait_for(g, std::chrono::milliseconds(timeout_ms), [&] { return s.released; });
        // Uses up the release, so one release frees one receive.
        s.released = false;
        s.recv_blocked = false;
    }
    if (block.status < 0) {
        return block.status;
    }
    // Words beyond size are lost, since the block has already left the queue: 6 scripted words
    // read with size 4 deliver 4 and drop 2.
    const size_t n = std::min<size_t>(block.data.size(), size);
    for (size_t i = 0; i < n; ++i) {
        data[i] = block.data[i];
        if (marks != nullptr) {
            marks[i] = i < block.marks.size() ? block.marks[i] : 0;
        }
    }
    return static_cast<int32_t>(n);
}

const char* LTR_GetErrorString(int32_t status) {
    return status == 0 ? "ok" : "fake error";
}

int32_t LTR11_Init(Ltr11Record* module) {
    record("LTR11_Init()");
    if (module != nullptr) {
        std::memset(module, 0, sizeof *module);
        module->Size = sizeof *module;
        module->Connection.ServerAddress = DefaultAddress;
        module->Connection.ServerPort = DefaultPort;
    }
    return 0;
}

int32_t LTR11_Open(Ltr11Record*, uint32_t address, uint16_t port, const char serial[SerialChars],
                   int32_t slot) {
    record("LTR11_Open(" + hex(address) + "," + std::to_string(port) + ",\"" + serial_text(serial) +
           "\"," + std::to_string(slot) + ")");
    return take(&Script::ltr11_open);
}

int32_t LTR11_SetADC(Ltr11Record* module) {
    std::string table;
    // Bounds the loop whatever the record holds, while the log keeps the raw count: ChannelCount
    // 200 logs channels=200 with 128 table entries, and -1 logs an empty table.
    const int n = module ? std::clamp(module->ChannelCount, 0, 128) : 0;
    for (int i = 0; i < n; ++i) {
        char b[8];
        std::snprintf(b, sizeof b, "%s%02X", i ? " " : "", module->ChannelTable[i]);
        table += b;
    }
    record("LTR11_SetADC(start=" + std::to_string(module ? module->StartMode : 0) +
           ",input=" + std::to_string(module ? module->InputMode : 0) +
           ",channels=" + std::to_string(module ? module->ChannelCount : 0) +
           ",adc=" + std::to_string(module ? module->AdcMode : 0) +
           ",divider=" + std::to_string(module ? module->Divider : 0) + ",prescaler=" +
           std::to_string(module ? module->Prescaler : 0) + ",table=[" + table + "])");
    const int32_t status = take(&Script::set_adc);
    State& s = state();
    std::lock_guard g(s.lock);
    // The rate is written whatever the status, so a script can pair a failure with a changed
    // ChannelRate.
    if (module != nullptr && s.script.channel_rate) {
        module->ChannelRate = *s.script.channel_rate;
    }
    return status;
}

namespace {
// Copies the hook under the lock and runs it after unlocking, so the hook may call the fake's own
// functions, and a script replaced meanwhile does not destroy the function being run.
void run_hook(std::function<void()> Script::*hook) {
    std::function<void()> f;
    {
        State& s = state();
        std::lock_guard g(s.lock);
        f = s.script.*hook;
    }
    if (f) {
        f();
    }
}
} // namespace

int32_t LTR11_Start(Ltr11Record*) {
    // Logged before the hook runs, so a hook already finds this call in the log.
    record("LTR11_Start()");
    run_hook(&Script::on_ltr11_start);
    return 0;
}

int32_t LTR11_Stop(Ltr11Record*) {
    record("LTR11_Stop()");
    run_hook(&Script::on_ltr11_stop);
    return 0;
}

int32_t LTR11_Close(Ltr11Record*) {
    record("LTR11_Close()");
    return 0;
}

int32_t LTR11_ProcessData(Ltr11Record*, const uint32_t*, double* dest, int32_t* size,
                          int32_t calibrate, int32_t volts) {
    record("LTR11_ProcessData(" + std::to_string(size ? *size : -1) + "," +
           std::to_string(calibrate) + "," + std::to_string(volts) + ")");
    ProcessResult r;
    {
        State& s = state();
        std::lock_guard g(s.lock);
        // With nothing scripted, dest and *size stay as the caller left them.
        if (s.script.process.empty()) {
            return 0;
        }
        r = std::move(s.script.process.front());
        s.script.process.pop_front();
    }
    // Runs after the lock is released, so the action may use the fake or throw. Its result is
    // already off the queue, so a throw does not make the next call repeat it.
    if (r.action) {
        r.action();
    }
    if (r.status != 0) {
        return r.status;
    }
    // A null or non-positive size copies nothing. With 6 values and *size 4, 4 are copied and
    // *size stays 4, unless size_out overrides the reported count.
    const size_t n = std::min<size_t>(r.values.size(), size && *size > 0 ? size_t(*size) : 0);
    std::copy_n(r.values.begin(), n, dest);
    if (size != nullptr) {
        *size = r.size_out ? *r.size_out : static_cast<int32_t>(n);
    }
    return 0;
}

int32_t LTR021_Init(Ltr021Record*) {
    record("LTR021_Init()");
    return 0;
}

int32_t LTR021_Open(Ltr021Record*, uint32_t address, uint16_t port,
                    const char serial[SerialChars]) {
    record("LTR021_Open(" + hex(address) + "," + std::to_string(port) + ",\"" +
           serial_text(serial) + "\")");
    return take(&Script::ltr021_open);
}

int32_t LTR021_SetCrateSyncType(Ltr021Record*, int32_t type) {
    record("LTR021_SetCrateSyncType(" + std::to_string(type) + ")");
    // The type is only logged; success or failure comes from the set_sync queue alone.
    return take(&Script::set_sync);
}

int32_t LTR021_Close(Ltr021Record*) {
    record("LTR021_Close()");
    return 0;
}

} // extern "C"
