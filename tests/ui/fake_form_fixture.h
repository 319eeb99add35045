// A TForm1 built and created against the recording fake of the client libraries, with the
// tool's global state as at program start.
#pragma once

#include <algorithm>
#include <iterator>

#include "fake_ltr.h"
#include "forms/testing/driver.h"
#include "window_fixture.h"

namespace ft = formstest;

namespace uitest {

// Crate EMU000001: sync unit in slot 1, LTR11 in 2 and 7, a foreign module in 4. Crate
// EMU000002: one LTR11 in slot 3.
inline fake_ltr::Script TwoCrates() {
    fake_ltr::Script script;
    script.crates = {"EMU000001", "EMU000002"};
    script.modules_for = [](uint16_t ids[16], const LtrConnection& crate) {
        std::fill(ids, ids + 16, uint16_t{0});
        if (std::string(crate.CrateSerial, strnlen(crate.CrateSerial, 16)) == "EMU000001") {
            ids[0] = SyncModuleId;
            ids[1] = Ltr11ModuleId;
            ids[3] = 0x1234;
            ids[6] = Ltr11ModuleId;
        } else {
            ids[2] = Ltr11ModuleId;
        }
    };
    script.channel_rate = 3.125;
    return script;
}

// Position of the first log line beginning with `prefix` at or after `from`; -1 when none.
inline int FindCall(const std::vector<std::string>& log, const std::string& prefix, int from = 0) {
    for (int i = std::max(from, 0); i < static_cast<int>(log.size()); ++i) {
        if (log[static_cast<std::size_t>(i)].rfind(prefix, 0) == 0) {
            return i;
        }
    }
    return -1;
}

inline int CountCalls(const std::vector<std::string>& log, const std::string& prefix) {
    return static_cast<int>(std::count_if(
        log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

class FakeFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetToProgramStart();
        fake_ltr::reset();
    }

    void TearDown() override {
        EndAnyRun([] { fake_ltr::release_recv(); });
        form.reset();
        ResetToProgramStart();
        fake_ltr::reset();
    }

    // Builds the window and runs its creation handler. Receives that find no scripted block
    // wait for release_recv() (or the 10 s timeout), so a worker never spins.
    void Open(fake_ltr::Script script = TwoCrates()) {
        script.recv_wait_when_empty = true;
        fake_ltr::set_script(std::move(script));
        form = std::make_unique<TForm1>();
        form->DoCreate();
    }

    void ShowActive() { ASSERT_TRUE(formstest::ShowActive(*form)); }

    // START pressed and the worker seen running.
    void StartRun() {
        form->Button2->Click();
        ASSERT_TRUE(Running.load());
        ASSERT_TRUE(fake_ltr::wait_for_call("LTR11_Start", 5000));
    }

    // STOP with a helper that lets the worker's pending receive return once STOP has cleared
    // Running, as a real receive returns at the latest after its timeout.
    void StopRun() {
        std::thread releaser([] {
            WaitUntilCleared();
            fake_ltr::release_recv();
        });
        form->Button3->Click();
        releaser.join();
    }

    static void WaitUntilCleared() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Running.load() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    ErrorBoxRecorder errors;
    std::unique_ptr<TForm1> form;
};

} // namespace uitest
