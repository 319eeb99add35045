// The client libraries against the real emulator, in-process on an ephemeral port.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "control_client.h"
#include "crateemu/server.h"
#include "ltr021api.h"
#include "ltr11api.h"
#include "ltrapi.h"
#include "ltrclient.h"
#include "mark_periods.h"

namespace {

// The first octet sits in the high byte, the form the client records use for addresses.
constexpr uint32_t kLoopback = 0x7F000001;

// A test calls start() first, since the helpers ask server_ for its port, and usually
// open_default() next. Googletest builds a new fixture for each test, so server and module record
// are not shared, but the client library's default server is process-wide.
class Emulator : public ::testing::Test {
protected:
    // speed scales the module's clock against real time: at 10, ten seconds of samples arrive in
    // one second. control opens the control port as well.
    void start(double speed, bool control = false, std::size_t max_connections = 1024) {
        crateemu::ServerOptions options;
        // Port 0 lets the system choose a free port, so the real number has to be read from the
        // server after it has started.
        options.port = 0;
        options.speed = speed;
        options.control = control;
        options.max_connections = max_connections;
        server_ = std::make_unique<crateemu::Server>(crateemu::default_scenario(), options);
        server_->start();
        // From here LTR_Init fills in this emulator, which is why the tests can open a plain
        // LtrConnection without setting an address.
        LtrClientSetDefaultServer(kLoopback, server_->port());
    }
    // Runs after a failed ASSERT too. The module closes while its server still exists, and a
    // module that was never opened only yields a status, ignored here. Restoring the default keeps
    // later tests from inheriting a dead port.
    void TearDown() override {
        LTR11_Close(&module_);
        server_.reset();
        LtrClientSetDefaultServer(LTR_DEFAULT_SERVER_ADDRESS, LTR_DEFAULT_SERVER_PORT);
    }
    // The tool's default configuration: one channel, table 0x20, divider 74, prescaler 64.
    void open_default(const char* serial = "EMU000001", int32_t slot = 2) {
        // A failed ASSERT in here ends only this helper; the test continues and its later calls on
        // module_ then fail.
        LTR11_Init(&module_);
        ASSERT_EQ(LTR11_Open(&module_, kLoopback, server_->port(), serial, slot), LTR_OK);
        module_.ChannelCount = 1;
        module_.ChannelTable[0] = 0x20;
        // The divider counts from zero: 15 MHz / (64 * (74 + 1)) = 3125 words a second, reported
        // in ChannelRate as 3.125 kHz.
        module_.Divider = 74;
        module_.Prescaler = 64;
        ASSERT_EQ(LTR11_SetADC(&module_), LTR_OK);
    }
    // Uses a short-lived record of its own, so module_ may be streaming meanwhile, even on another
    // thread. The sync type belongs to the crate and outlasts this connection.
    void set_sync(int32_t type) {
        Ltr021Record unit{};
        LTR021_Init(&unit);
        ASSERT_EQ(LTR021_Open(&unit, kLoopback, server_->port(), "EMU000001"), LTR_OK);
        ASSERT_EQ(LTR021_SetCrateSyncType(&unit, type), LTR_OK);
        ASSERT_EQ(LTR021_Close(&unit), LTR_OK);
    }

    std::unique_ptr<crateemu::Server> server_;
    // Zeroed so that TearDown can close it even in tests that never open it.
    Ltr11Record module_{};
};

TEST_F(Emulator, DiscoveryListsTheDefaultScenario) {
    start(1.0);
    // With an empty serial the open reaches the server without choosing a crate. That is enough to
    // list crates, but not to ask for modules.
    LtrConnection c{};
    LTR_Init(&c);
    ASSERT_EQ(LTR_Open(&c), LTR_OK);
    char serials[16][16];
    // Filling with 'x' proves that the terminators and the empty third entry were written by the
    // call.
    std::memset(serials, 'x', sizeof serials);
    ASSERT_EQ(LTR_GetCrates(&c, serials), LTR_OK);
    EXPECT_STREQ(serials[0], "EMU000001");
    EXPECT_STREQ(serials[1], "EMU000002");
    EXPECT_EQ(serials[2][0], '\0');
    uint16_t ids[16];
    EXPECT_EQ(LTR_GetCrateModules(&c, ids), LTR_ERROR_NO_CRATE_SELECTED);
    // The same record is opened again, now with a serial, which selects the crate.
    std::memcpy(c.CrateSerial, serials[0], 16);
    ASSERT_EQ(LTR_Open(&c), LTR_OK);
    ASSERT_EQ(LTR_GetCrateModules(&c, ids), LTR_OK);
    // Index i is slot i + 1: ids[1] is slot 2, the one open_default() uses, and ids[6] is slot 7.
    EXPECT_EQ(ids[0], LTR_MID_LTR021);
    EXPECT_EQ(ids[1], LTR_MID_LTR11);
    EXPECT_EQ(ids[3], 4660);
    EXPECT_EQ(ids[6], LTR_MID_LTR11);
    EXPECT_EQ(ids[2], LTR_MID_EMPTY);
    std::strcpy(c.CrateSerial, "NOSUCH");
    // Any negative status will do here; the exact code is not pinned.
    EXPECT_LT(LTR_Open(&c), 0);
}

TEST_F(Emulator, DefaultConfigurationRunsAt3125HzAndTooFastIsRefused) {
    start(1.0);
    open_default();
    EXPECT_DOUBLE_EQ(module_.ChannelRate, 3.125);
    module_.Prescaler = 1;
    module_.Divider = 36; // 15 MHz / 37 = 405 kHz
    EXPECT_EQ(LTR11_SetADC(&module_), LTR11_ERROR_RATE_TOO_HIGH);
    // The refused configuration leaves the rate of the last accepted one in the record.
    EXPECT_DOUBLE_EQ(module_.ChannelRate, 3.125);
    module_.Divider = 37; // 394.7 kHz over 4 channels
    module_.ChannelCount = 4;
    for (int i = 0; i < 4; ++i) {
        module_.ChannelTable[i] = static_cast<uint8_t>(0x20 + i);
    }
    ASSERT_EQ(LTR11_SetADC(&module_), LTR_OK);
    // The converter rate is shared by the channels: 394.7 kHz / 4 is about 98.7 kHz for each.
    EXPECT_NEAR(module_.ChannelRate, 15000.0 / 38.0 / 4.0, 1e-9);
    // A second client cannot take the busy slot.
    Ltr11Record other;
    LTR11_Init(&other);
    EXPECT_EQ(LTR11_Open(&other, kLoopback, server_->port(), "EMU000001", 2), LTR_ERROR_SLOT_BUSY);
    // Slot 3 is empty in the default scenario, so this fails for another reason than the busy slot
    // above.
    EXPECT_LT(LTR11_Open(&other, kLoopback, server_->port(), "EMU000001", 3), 0);
}

TEST_F(Emulator, IntSecGivesExactly3125WordsBetweenMarks) {
    start(10.0); // ten seconds of the module's clock per second: the counts stay exact
    set_sync(LTR021_SYNC_INT_SEC);
    open_default();
    ASSERT_EQ(LTR11_Start(&module_), LTR_OK);
    std::vector<uint32_t> data(782);
    std::vector<uint32_t> marks(782);
    std::vector<double> values(782);
    MarkPeriods marks_seen;
    // Five marks take roughly 20 full blocks of 782 words. The limit of 200 turns missing marks
    // into a failure instead of an endless loop.
    for (int block = 0; block < 200 && marks_seen.Count() < 5; ++block) {
        const int32_t n = LTR_Recv(&module_.Connection, data.data(), marks.data(), 782, 10000);
        ASSERT_GE(n, 0) << LTR_GetErrorString(n);
        marks_seen.Add(marks.data(), n);
        // A receive may return fewer than 782 words, so the conversion gets the real count, in a
        // copy because it may change it.
        int32_t size = n;
        ASSERT_EQ(LTR11_ProcessData(&module_, data.data(), values.data(), &size, 1, 1), LTR_OK);
        for (int32_t i = 0; i < size; ++i) {
            ASSERT_TRUE(std::isfinite(values[i]));
            ASSERT_LE(std::fabs(values[i]), 10.5);
        }
    }
    const std::vector<int64_t>& periods = marks_seen.Periods();
    // Dropping the first period below must still leave at least two to compare.
    ASSERT_GE(periods.size(), 3u);
    // The first change ends a period that began with the start, not at a mark.
    for (std::size_t i = 1; i < periods.size(); ++i) {
        EXPECT_EQ(periods[i], 3125) << "period " << i;
    }
    EXPECT_EQ(LTR11_Stop(&module_), LTR_OK);
}

TEST_F(Emulator, DroppedDataConnectionGivesANegativeReceive) {
    start(1.0);
    open_default();
    ASSERT_EQ(LTR11_Start(&module_), LTR_OK);
    std::vector<uint32_t> data(782);
    // Proves that data flows before the cut; otherwise the later error could come from a stream
    // that never began.
    ASSERT_GT(LTR_Recv(&module_.Connection, data.data(), nullptr, 100, 5000), 0);
    server_->drop_data_connections();
    int32_t r = 0;
    // Words received before the cut may still be delivered, so the test reads on until a negative
    // status. Twenty receives of two seconds each bound the wait.
    for (int i = 0; i < 20 && r >= 0; ++i) {
        r = LTR_Recv(&module_.Connection, data.data(), nullptr, 782, 2000);
    }
    EXPECT_EQ(r, LTR_ERROR_CONNECTION_LOST);
}

TEST_F(Emulator, CorruptedWordFailsTheConversion) {
    start(4.0);
    open_default();
    ASSERT_EQ(LTR11_Start(&module_), LTR_OK);
    std::vector<uint32_t> data(782);
    std::vector<double> values(782);
    // One clean block converts first, so the failure below can be put down to the corrupted word.
    int32_t size = LTR_Recv(&module_.Connection, data.data(), nullptr, 782, 5000);
    ASSERT_GT(size, 0);
    ASSERT_EQ(LTR11_ProcessData(&module_, data.data(), values.data(), &size, 1, 1), LTR_OK);
    server_->corrupt_next_word();
    int32_t status = LTR_OK;
    // Words already on their way when the corruption was requested are still good, so several
    // blocks may convert before the bad one arrives.
    for (int block = 0; block < 10 && status == LTR_OK; ++block) {
        size = LTR_Recv(&module_.Connection, data.data(), nullptr, 782, 5000);
        ASSERT_GE(size, 0) << LTR_GetErrorString(size);
        status = LTR11_ProcessData(&module_, data.data(), values.data(), &size, 1, 1);
    }
    EXPECT_EQ(status, LTR11_ERROR_DATA_FORMAT);
}

// Through the control port, as an operator would: the corrupt word reaches the one module named.
TEST_F(Emulator, CorruptOnTheControlPortFailsThatModulesConversionOnly) {
    start(4.0, true);
    open_default("EMU000001", 2);
    // The second LTR11 of the same crate, in slot 7, set up like module_ so that the only
    // difference is the command naming it.
    Ltr11Record other{};
    LTR11_Init(&other);
    ASSERT_EQ(LTR11_Open(&other, kLoopback, server_->port(), "EMU000001", 7), LTR_OK);
    other.ChannelCount = 1;
    other.ChannelTable[0] = 0x20;
    other.Divider = 74;
    other.Prescaler = 64;
    ASSERT_EQ(LTR11_SetADC(&other), LTR_OK);
    ASSERT_EQ(LTR11_Start(&module_), LTR_OK);
    ASSERT_EQ(LTR11_Start(&other), LTR_OK);
    emutest::ControlClient control(server_->control_port());
    EXPECT_EQ(control.ask("corrupt EMU000001 7"),
              "ok corrupting the next data word of EMU000001 slot 7");
    std::vector<uint32_t> data(782);
    std::vector<double> values(782);
    int32_t other_status = LTR_OK;
    // Both modules are read in each round, so the unnamed one is checked up to the block in which
    // the other fails. The buffers can be shared because each block is converted before the next
    // receive.
    for (int block = 0; block < 10 && other_status == LTR_OK; ++block) {
        int32_t size = LTR_Recv(&other.Connection, data.data(), nullptr, 782, 5000);
        ASSERT_GT(size, 0) << LTR_GetErrorString(size);
        other_status = LTR11_ProcessData(&other, data.data(), values.data(), &size, 1, 1);
        size = LTR_Recv(&module_.Connection, data.data(), nullptr, 782, 5000);
        ASSERT_GT(size, 0) << LTR_GetErrorString(size);
        EXPECT_EQ(LTR11_ProcessData(&module_, data.data(), values.data(), &size, 1, 1), LTR_OK)
            << "block " << block << " of the module not named";
    }
    EXPECT_EQ(other_status, LTR11_ERROR_DATA_FORMAT);
    // TearDown knows only module_, so this record is closed here.
    LTR11_Close(&other);
}

TEST_F(Emulator, StopThenStartAgainCountsFromZero) {
    start(4.0);
    open_default();
    std::vector<uint32_t> data(2000);
    std::vector<double> values(2000);
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(LTR11_Start(&module_), LTR_OK);
        int32_t got = 0;
        // Receives are joined until 1500 words are there: each call writes behind the words
        // already held and asks only for the rest.
        for (int i = 0; i < 20 && got < 1500; ++i) {
            const int32_t n =
                LTR_Recv(&module_.Connection, data.data() + got, nullptr, 1500 - got, 5000);
            ASSERT_GE(n, 0) << LTR_GetErrorString(n);
            got += n;
        }
        ASSERT_EQ(got, 1500);
        int32_t size = got;
        // The second pass shows that a stop leaves nothing behind that would upset the conversion
        // of the next run.
        EXPECT_EQ(LTR11_ProcessData(&module_, data.data(), values.data(), &size, 1, 1), LTR_OK);
        EXPECT_EQ(size, got);
        ASSERT_EQ(LTR11_Stop(&module_), LTR_OK);
    }
}

// The worker receives while the window thread changes sync types and searches again: different
// records on two threads at once.
TEST_F(Emulator, ReceiveWhileAnotherThreadSetsSyncTypesAndSearches) {
    start(2.0);
    open_default();
    ASSERT_EQ(LTR11_Start(&module_), LTR_OK);
    std::atomic<bool> done{false};
    // The worker records its first error here and returns, leaving the assertion to the main
    // thread. While it runs, only the worker touches module_.
    std::atomic<int32_t> worst{0};
    std::thread worker([&] {
        std::vector<uint32_t> data(782);
        std::vector<uint32_t> marks(782);
        std::vector<double> values(782);
        while (!done.load()) {
            const int32_t n = LTR_Recv(&module_.Connection, data.data(), marks.data(), 782, 10000);
            if (n < 0) {
                worst.store(n);
                return;
            }
            int32_t size = n;
            const int32_t c = LTR11_ProcessData(&module_, data.data(), values.data(), &size, 1, 1);
            if (c != 0) {
                worst.store(c);
                return;
            }
        }
    });
    for (int i = 0; i < 8; ++i) {
        // The types run 0 to 6 and then 0 again, each over a new connection beside the streaming
        // one.
        set_sync(i % 7);
        LtrConnection c{};
        LTR_Init(&c);
        ASSERT_EQ(LTR_Open(&c), LTR_OK);
        char serials[16][16];
        EXPECT_EQ(LTR_GetCrates(&c, serials), LTR_OK);
        LTR_Close(&c);
    }
    // The flag must be set before the join, or a healthy worker would never leave its loop. It
    // still finishes the block in hand. After the join, worst no longer changes.
    done.store(true);
    worker.join();
    EXPECT_EQ(worst.load(), 0) << LTR_GetErrorString(worst.load());
    EXPECT_EQ(server_->sync_type("EMU000001"), 0); // the last one set: 7 % 7
}

// A server with no room left says so, and every open call reports it as its own status, not as
// a lost connection; once a place is free again the same record opens.
TEST_F(Emulator, OpensOnAFullServerReportServerFull) {
    // A limit of one connection lets `first` fill the server by itself.
    start(1.0, false, 1);
    LtrConnection first{};
    LTR_Init(&first);
    ASSERT_EQ(LTR_Open(&first), LTR_OK);

    LtrConnection crate{};
    LTR_Init(&crate);
    EXPECT_EQ(LTR_Open(&crate), LTR_ERROR_SERVER_FULL);
    // The module, crate and unit opens are tried in turn, since each must pass the refusal
    // through.
    LTR11_Init(&module_);
    EXPECT_EQ(LTR11_Open(&module_, kLoopback, server_->port(), "EMU000001", 2),
              LTR_ERROR_SERVER_FULL);
    Ltr021Record unit{};
    LTR021_Init(&unit);
    EXPECT_EQ(LTR021_Open(&unit, kLoopback, server_->port(), "EMU000001"), LTR_ERROR_SERVER_FULL);
    EXPECT_NE(std::string(LTR_GetErrorString(LTR_ERROR_SERVER_FULL)).find("server full"),
              std::string::npos);

    ASSERT_EQ(LTR_Close(&first), LTR_OK);
    int32_t status = LTR_ERROR_SERVER_FULL;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The place becomes free only when the server notices the close, so the open is retried for up
    // to ten seconds. Any status other than "server full" ends the loop and is judged below.
    while (status == LTR_ERROR_SERVER_FULL && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the server sees the close
        status = LTR_Open(&crate);
    }
    EXPECT_EQ(status, LTR_OK);
    LTR_Close(&crate);
}

} // namespace
