// The emulator as a server: a raw codec client on an ephemeral port.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "crateemu/server.h"
#include "log_recorder.h"
#include "raw_client.h"
#include "wire/ltr11_words.h"

using namespace std::chrono_literals;
using emutest::collect;
using emutest::Collected;
using emutest::RawClient;
using emutest::set_sync_type;
using wire::ModuleKind;

namespace {

// Drives an in-process emulator server over real sockets and checks the replies, the word stream
// and the log. Fixture tests share this scenario and get a fresh server each; the event tests
// further down build their own scenario, because the time since start matters there. A connection
// goes through a fixed order: hello, one successful open of a crate or a module, then for an LTR11
// configuration, start, data frames and stop. Many tests break that order on purpose, or disturb
// the stream and check that sequence numbers and word counts still join up.
constexpr const char* kScenario = R"({
  "crates": [
    { "serial": "EMU000001",
      "slots": { "1": "LTR021", "2": "LTR11", "4": 4660, "7": "LTR11" },
      "sync_input": { "period_s": 1.0, "duty": 0.5 } },
    { "serial": "EMU000002", "slots": { "3": "LTR11" } },
    { "serial": "BROKENOPEN", "slots": { "1": "LTR11" }, "faults": { "open_fails": true } },
    { "serial": "BROKENLIST", "slots": { "1": "LTR11" }, "faults": { "module_list_fails": true } },
    { "serial": "SIXTEENCHARSLONG", "slots": { "16": "LTR11" } }
  ]
})";

// Owns the server under test and the log it writes to. Tests that need another speed call start()
// again, which discards the server SetUp made, so clients must be created after that call and take
// the port from port().
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override { start(1.0); }
    // The old server is destroyed before the new one is built, so two never run side by side. Both
    // write to the same log_, so logged() can also match lines from the server that was replaced.
    // A speed of 1.0 runs crate time at real time, 10.0 ten times faster, and 0.0 turns pacing
    // off.
    void start(double speed) {
        server_.reset();
        crateemu::ServerOptions o;
        o.speed = speed;
        o.log = log_.sink();
        server_ = std::make_unique<crateemu::Server>(crateemu::parse_scenario(kScenario, "t"), o);
        server_->start();
    }
    bool logged(const std::string& fragment) const { return log_.logged(fragment); }
    std::uint16_t port() const { return server_->port(); }

    emutest::LogRecorder log_; // before the server: it logs while it stops
    std::unique_ptr<crateemu::Server> server_;
};

// The list must be the same whether the connection addresses the server (empty serial) or one
// crate. Crates whose faults break opening or module listing are still listed, since those faults
// concern later requests.
TEST_F(ServerTest, ListsCratesInScenarioOrderOnServerAndCrateConnections) {
    const std::vector<std::string> expected = {"EMU000001", "EMU000002", "BROKENOPEN", "BROKENLIST",
                                               "SIXTEENCHARSLONG"};
    for (const std::string target : {"", "EMU000002"}) {
        RawClient c(port());
        ASSERT_EQ(c.hello(), LTR_OK);
        ASSERT_EQ(c.open_crate(target), LTR_OK);
        const auto list = c.request<wire::CrateList>(wire::GetCrates{});
        EXPECT_EQ(list.status, LTR_OK);
        ASSERT_EQ(list.serials.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto& s = list.serials[i];
            // strnlen bounds the read by the array size, because a serial that fills its array
            // leaves no room for a terminating zero.
            EXPECT_EQ(std::string(s.data(), strnlen(s.data(), s.size())), expected[i]);
        }
    }
}

TEST_F(ServerTest, ModuleListAndItsRefusals) {
    {
        RawClient c(port());
        ASSERT_EQ(c.hello(), LTR_OK);
        ASSERT_EQ(c.open_crate("EMU000001"), LTR_OK);
        const auto m = c.request<wire::ModuleList>(wire::GetModules{});
        ASSERT_EQ(m.status, LTR_OK);
        // Slots count from 1 in the scenario but from 0 in the reply, so slot 4 lands in want[3].
        // Slots left out of the scenario stay 0, and the numeric entry 4660 must come back as that
        // very module id.
        std::array<std::uint16_t, 16> want{};
        want[0] = LTR_MID_LTR021;
        want[1] = LTR_MID_LTR11;
        want[3] = 4660;
        want[6] = LTR_MID_LTR11;
        EXPECT_EQ(m.ids, want);
    }
    {
        RawClient c(port());
        ASSERT_EQ(c.hello(), LTR_OK);
        ASSERT_EQ(c.open_crate(""), LTR_OK);
        // An empty serial opens a server connection, which has no crate whose modules could be
        // listed.
        EXPECT_EQ(c.request<wire::ModuleList>(wire::GetModules{}).status,
                  LTR_ERROR_NO_CRATE_SELECTED);
    }
    {
        RawClient c(port());
        ASSERT_EQ(c.hello(), LTR_OK);
        ASSERT_EQ(c.open_crate("BROKENLIST"), LTR_OK);
        EXPECT_EQ(c.request<wire::ModuleList>(wire::GetModules{}).status,
                  LTR_ERROR_MODULE_LIST_FAILED);
    }
    {
        RawClient c(port());
        ASSERT_EQ(c.hello(), LTR_OK);
        // A refused open does not use up the connection's addressing: the same client is refused
        // twice, then sends a request that is out of order, and still opens a crate at the end.
        EXPECT_EQ(c.open_crate("NOSUCH"), LTR_ERROR_NO_SUCH_CRATE);
        EXPECT_EQ(c.open_crate("BROKENOPEN"), LTR_ERROR_CRATE_OPEN_FAILED);
        // Still unaddressed: anything but an open is a protocol error, the connection lives.
        EXPECT_EQ(c.request<wire::StatusReply>(wire::GetModules{}).status, LTR_ERROR_PROTOCOL);
        EXPECT_EQ(c.open_crate("SIXTEENCHARSLONG"), LTR_OK);
    }
}

// Walks the refusals from the crate inwards: crate missing, crate not opening, slot outside 1 to
// 16, slot empty, slot holding another kind of module. The successful cases at the end show that
// the same crates accept valid requests, including slot 16 at the upper edge.
TEST_F(ServerTest, ModuleOpenRefusals) {
    struct Case {
        ModuleKind kind;
        const char* serial;
        std::uint16_t slot;
        std::int32_t status;
    };
    // For an LTR11 slot 0 is invalid, but for an LTR021 it asks the server to find the sync unit.
    // That is why slot 0 gives NO_SYNC_UNIT on EMU000002, which has none, and succeeds on
    // EMU000001. Slots 4 and 1 of EMU000001 are occupied, yet count as NO_MODULE for an LTR11
    // because their ids differ.
    const Case cases[] = {
        {ModuleKind::Ltr11, "NOSUCH", 2, LTR_ERROR_NO_SUCH_CRATE},
        {ModuleKind::Ltr11, "BROKENOPEN", 1, LTR_ERROR_CRATE_OPEN_FAILED},
        {ModuleKind::Ltr11, "EMU000001", 0, LTR_ERROR_INVALID_SLOT},
        {ModuleKind::Ltr11, "EMU000001", 17, LTR_ERROR_INVALID_SLOT},
        {ModuleKind::Ltr11, "EMU000001", 3, LTR_ERROR_NO_MODULE},
        {ModuleKind::Ltr11, "EMU000001", 4, LTR_ERROR_NO_MODULE},
        {ModuleKind::Ltr11, "EMU000001", 1, LTR_ERROR_NO_MODULE},
        {ModuleKind::Ltr021, "EMU000002", 0, LTR_ERROR_NO_SYNC_UNIT},
        {ModuleKind::Ltr021, "EMU000001", 2, LTR_ERROR_NO_MODULE},
        {ModuleKind::Ltr11, "EMU000001", 7, LTR_OK},
        {ModuleKind::Ltr11, "SIXTEENCHARSLONG", 16, LTR_OK},
        {ModuleKind::Ltr021, "EMU000001", 0, LTR_OK},
        {ModuleKind::Ltr021, "EMU000001", 1, LTR_OK},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.serial) + " slot " + std::to_string(k.slot));
        // A new client per case is needed because a successful open fixes what the connection
        // addresses. It is destroyed at the end of each pass, before the next case connects.
        RawClient c(port());
        ASSERT_EQ(c.hello(), LTR_OK);
        const auto r = c.open_module(k.kind, k.serial, k.slot);
        EXPECT_EQ(r.status, k.status);
        if (k.status == LTR_OK) {
            // The reply names the slot really opened. A request for an LTR021 in slot 0 must
            // therefore report slot 1, where the scenario puts it.
            EXPECT_EQ(r.slot, k.kind == ModuleKind::Ltr021 ? 1 : k.slot);
        }
    }
}

TEST_F(ServerTest, BusySlotIsReleasedWhenTheHolderGoes) {
    auto first = std::make_unique<RawClient>(port());
    ASSERT_EQ(first->connect_ltr11("EMU000001", 2), LTR_OK);
    // One addressing request per connection.
    EXPECT_EQ(first->open_module(ModuleKind::Ltr11, "EMU000001", 2).status, LTR_ERROR_PROTOCOL);

    RawClient second(port());
    // SLOT_BUSY leaves the connection unaddressed, so the next line can open slot 7 on the same
    // client. The holder blocks one slot of one crate: slot 7 beside it and the other crate stay
    // available.
    EXPECT_EQ(second.connect_ltr11("EMU000001", 2), LTR_ERROR_SLOT_BUSY);
    EXPECT_EQ(second.open_module(ModuleKind::Ltr11, "EMU000001", 7).status, LTR_OK);
    RawClient other_crate(port());
    EXPECT_EQ(other_crate.connect_ltr11("EMU000002", 3), LTR_OK);

    // Closed and reopened at once, as a module close followed by an open does: the server may
    // not have read the end of the first connection yet, and must not call the slot busy.
    first->close();
    first.reset();
    RawClient third(port());
    EXPECT_EQ(third.connect_ltr11("EMU000001", 2), LTR_OK);
}

// Reads Data frames until `words` words arrived; checks sequence and first_word on the way.
TEST_F(ServerTest, UnpacedIntSecGivesExactly3125WordsBetweenMarkChanges) {
    start(0.0);
    // The sync type is set before the LTR11 starts, so the marks follow the internal second from
    // the first word on. It belongs to one crate: the other still reports 0, and an unknown serial
    // gives -1.
    set_sync_type(port(), "EMU000001", LTR021_SYNC_INT_SEC);
    EXPECT_EQ(server_->sync_type("EMU000001"), LTR021_SYNC_INT_SEC);
    EXPECT_EQ(server_->sync_type("EMU000002"), 0);
    EXPECT_EQ(server_->sync_type("NOSUCH"), -1);

    RawClient c(port());
    ASSERT_EQ(c.connect_ltr11("EMU000001", 2), LTR_OK);
    const auto reply = c.request<wire::AdcReply>(emutest::adc(64, 74));
    ASSERT_EQ(reply.status, LTR_OK);
    // The rate is 15000 kHz / (prescaler * (divider + 1)), here 15000 / (64 * 75) = 3.125 kHz. One
    // second of crate time is therefore exactly 3125 words, the distance checked between mark
    // changes below.
    EXPECT_DOUBLE_EQ(reply.channel_rate_khz, 3.125);
    ASSERT_EQ(c.request<wire::StatusReply>(wire::StartAcquisition{}).status, LTR_OK);
    Collected got;
    // 12510 words span a little over four seconds of crate time, enough for at least three mark
    // changes wherever the first one falls.
    collect(c, 4 * 3125 + 10, got);
    std::vector<std::size_t> changes;
    for (std::size_t i = 1; i < got.marks.size(); ++i) {
        // A mark packs two counters: START in the upper 16 bits and the second mark in the lower
        // 16. Under the internal second the lower one must rise by exactly 1 at each change.
        if (got.marks[i] != got.marks[i - 1]) {
            changes.push_back(i);
            EXPECT_EQ(got.marks[i] >> 16, 0u) << "START must not move under INT. SEC";
            EXPECT_EQ((got.marks[i] & 0xFFFF) - (got.marks[i - 1] & 0xFFFF), 1u);
        }
    }
    ASSERT_GE(changes.size(), 3u);
    // Distances are taken between changes, not from word 0, so the test does not depend on where
    // in a second the acquisition began.
    for (std::size_t i = 1; i < changes.size(); ++i) {
        EXPECT_EQ(changes[i] - changes[i - 1], 3125u);
    }
    for (std::size_t i = 0; i < got.words.size(); ++i) {
        ASSERT_TRUE(wire::ltr11::has_tag(got.words[i]));
        // The default configuration samples a single logical channel, so the position within the
        // channel table never leaves 0.
        ASSERT_EQ(wire::ltr11::position_of(got.words[i]), 0u);
        ASSERT_EQ(wire::ltr11::channel_byte_of(got.words[i]), 0x20);
    }
}

TEST_F(ServerTest, AdcAndStartRefusals) {
    RawClient c(port());
    ASSERT_EQ(c.connect_ltr11("EMU000001", 7), LTR_OK);
    EXPECT_EQ(c.request<wire::StatusReply>(wire::StartAcquisition{}).status,
              LTR_ERROR_NOT_CONFIGURED);
    // 15000 / (1 * 2) = 7500 kHz is beyond what the module accepts. The start that follows shows
    // that a refused configuration does not count as one.
    EXPECT_EQ(c.request<wire::AdcReply>(emutest::adc(1, 1)).status, LTR11_ERROR_RATE_TOO_HIGH);
    EXPECT_EQ(c.request<wire::StatusReply>(wire::StartAcquisition{}).status,
              LTR_ERROR_NOT_CONFIGURED);
    ASSERT_EQ(c.request<wire::AdcReply>(emutest::adc(64, 74, 4)).status, LTR_OK);
    ASSERT_EQ(c.request<wire::StatusReply>(wire::StartAcquisition{}).status, LTR_OK);
    // Replies interleave with Data frames now.
    const auto id = c.send(wire::StartAcquisition{});
    const auto adc_id = c.send(emutest::adc(64, 74));
    const auto sync_id = c.send(wire::SetSyncType{1});
    int answered = 0;
    while (answered < 3) {
        auto e = c.next();
        // next() comes back empty when no frame arrives, so this assertion also ends the loop if
        // one of the three answers is missing.
        ASSERT_TRUE(e.has_value());
        if (e->request_id == id) {
            EXPECT_EQ(std::get<wire::StatusReply>(e->message).status, LTR_ERROR_ALREADY_RUNNING);
            ++answered;
        } else if (e->request_id == adc_id) {
            EXPECT_EQ(std::get<wire::AdcReply>(e->message).status, LTR_ERROR_ALREADY_RUNNING);
            ++answered;
        } else if (e->request_id == sync_id) {
            EXPECT_EQ(std::get<wire::StatusReply>(e->message).status, LTR_ERROR_PROTOCOL);
            ++answered;
        } else {
            ASSERT_TRUE(std::holds_alternative<wire::Data>(e->message));
        }
    }
}

// Checks both ends of a paced acquisition: the stream has no gap while it runs, and the stop reply
// is the last frame that belongs to it.
TEST_F(ServerTest, PacedDataIsContinuousAndNothingFollowsTheStopReply) {
    RawClient c(port());
    ASSERT_EQ(c.connect_ltr11("EMU000001", 2), LTR_OK);
    ASSERT_EQ(c.request<wire::AdcReply>(emutest::adc(8, 4, 3)).status, LTR_OK); // 375 kHz
    ASSERT_EQ(c.request<wire::StatusReply>(wire::StartAcquisition{}).status, LTR_OK);
    Collected got;
    collect(c, 100000, got);
    EXPECT_GT(got.frames, 3u) << "paced data comes in many frames, not one burst";
    for (std::size_t i = 0; i < got.words.size(); ++i) {
        // Three channels are sampled in turn, so word i must carry position i % 3. Counting over
        // the whole collection rather than per frame also catches a word lost at a frame boundary.
        ASSERT_EQ(wire::ltr11::position_of(got.words[i]), i % 3);
    }
    const auto stop_id = c.send(wire::StopAcquisition{});
    // Frames sent before the server handled the stop are still valid and must continue the count.
    // They are appended to got, because its frame and word totals are the next expected sequence
    // and first_word.
    for (;;) {
        auto e = c.next();
        ASSERT_TRUE(e.has_value());
        if (e->request_id == stop_id) {
            EXPECT_EQ(std::get<wire::StatusReply>(e->message).status, LTR_OK);
            break;
        }
        const auto& d = std::get<wire::Data>(e->message);
        EXPECT_EQ(d.sequence, got.frames++);
        EXPECT_EQ(d.first_word, got.words.size());
        got.words.insert(got.words.end(), d.words.begin(), d.words.end());
    }
    // At 375 kHz, 300 ms would bring about 112500 words, so silence for that long means the
    // producer has really stopped.
    EXPECT_FALSE(c.next(300ms).has_value()) << "a frame after the stop reply";
    // Stop again: still 0. A new start counts from 0 again.
    EXPECT_EQ(c.request<wire::StatusReply>(wire::StopAcquisition{}).status, LTR_OK);
    ASSERT_EQ(c.request<wire::StatusReply>(wire::StartAcquisition{}).status, LTR_OK);
    // A fresh Collected expects sequence and first_word to begin at 0, so collecting into it is
    // the check that the second start resets both.
    Collected again;
    collect(c, 10, again);
}

// Builds a 12-byte frame header by hand, so tests can send sizes and types the codec would not
// produce. Fields are little-endian: four bytes of size, two of type, two of flags, and four more
// that hold 1. The cast to std::byte keeps the low 8 bits, so size 0x0102 becomes 02 01 00 00.
std::vector<std::byte> header(std::uint32_t size, std::uint16_t type, std::uint16_t flags) {
    std::vector<std::byte> h(12);
    for (int i = 0; i < 4; ++i) {
        h[i] = std::byte(size >> (8 * i));
    }
    h[4] = std::byte(type & 0xFF);
    h[5] = std::byte(type >> 8);
    h[6] = std::byte(flags & 0xFF);
    h[7] = std::byte(flags >> 8);
    h[8] = std::byte{1};
    return h;
}

// One client streams throughout while others send broken frames. After each bad connection is
// closed, the good one must deliver more words in unbroken sequence, which shows that the damage
// stays with its sender.
TEST_F(ServerTest, BadFramesCloseOnlyTheirConnection) {
    RawClient good(port());
    ASSERT_EQ(good.connect_ltr11("EMU000001", 2), LTR_OK);
    ASSERT_EQ(good.request<wire::AdcReply>(emutest::adc(64, 74)).status, LTR_OK);
    ASSERT_EQ(good.request<wire::StatusReply>(wire::StartAcquisition{}).status, LTR_OK);
    Collected got;

    // hello_first separates frames whose header is already unacceptable from those that are well
    // framed but wrong in content. The latter come after a valid hello, so that a missing hello is
    // not the reason for the close.
    struct Case {
        const char* name;
        std::vector<std::byte> bytes;
        bool hello_first;
    };
    std::vector<std::byte> garbage(40);
    for (std::size_t i = 0; i < garbage.size(); ++i) {
        // A fixed pattern keeps the run repeatable. Its first four bytes are A5 80 EF CA, which
        // read as a little-endian size give about 3.4 billion.
        garbage[i] = std::byte(0xA5 ^ (i * 37));
    }
    const std::vector<Case> cases = {
        {"garbage", garbage, false},
        {"oversized header", header(wire::kMaxPayload + 1, 1, 0), false},
        {"unknown type", header(0, 999, 0), true},
        {"wrong length", header(3, 11, 0), true},
        {"server message from a client", wire::encode({5, wire::StatusReply{0}}), true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        RawClient bad(port());
        if (k.hello_first) {
            ASSERT_EQ(bad.hello(), LTR_OK);
        }
        std::vector<std::byte> bytes = k.bytes;
        if (std::string(k.name) == "wrong length") {
            // Supplies the three payload bytes the header announces. Without them the frame would
            // be incomplete and the server could simply wait for more, rather than reject a length
            // that does not suit the type.
            bytes.resize(bytes.size() + 3);
        }
        bad.send_bytes(bytes);
        EXPECT_TRUE(bad.closed_by_server());
        // The second argument of collect is a running total, not an increment, hence the current
        // size plus 10.
        collect(good, got.words.size() + 10, got);
    }
    {
        SCOPED_TRACE("truncated then closed");
        RawClient bad(port());
        auto hello = wire::encode({1, wire::Hello{}});
        // Cutting two bytes off and closing leaves the server with a partial frame at the end of
        // the stream, which it reports as unfinished.
        hello.resize(hello.size() - 2);
        bad.send_bytes(hello);
        bad.close();
    }
    // At 3125 words/s this keeps the good stream going for up to about a second, so the server has
    // time to notice the truncated connection before the log is searched.
    collect(good, got.words.size() + 3200, got);
    EXPECT_TRUE(logged("bad frame: oversized frame"));
    EXPECT_TRUE(logged("bad frame: unknown message type"));
    EXPECT_TRUE(logged("unfinished"));
}

// In each refusal the client gets a status first and the connection is closed after it. This
// differs from a misplaced request after a valid hello, where the connection lives on.
TEST_F(ServerTest, HelloRefusals) {
    {
        RawClient c(port());
        wire::Hello h;
        h.version = 2;
        EXPECT_EQ(c.request<wire::HelloReply>(h).status, LTR_ERROR_VERSION);
        EXPECT_TRUE(c.closed_by_server());
    }
    {
        RawClient c(port());
        EXPECT_EQ(c.request<wire::StatusReply>(wire::GetCrates{}).status, LTR_ERROR_PROTOCOL);
        EXPECT_TRUE(c.closed_by_server());
    }
    // Refusing does not stop the server from accepting sockets: the client still connects and
    // learns the reason from the hello reply. Clearing the flag restores normal service without a
    // restart.
    server_->refuse_new_connections(true);
    {
        RawClient c(port());
        EXPECT_EQ(c.hello(), LTR_ERROR_SERVER_STOPPING);
        EXPECT_TRUE(c.closed_by_server());
    }
    server_->refuse_new_connections(false);
    RawClient c(port());
    EXPECT_EQ(c.hello(), LTR_OK);
}

TEST_F(ServerTest, DropDataConnectionsLeavesCrateConnections) {
    RawClient crate(port());
    ASSERT_EQ(crate.hello(), LTR_OK);
    ASSERT_EQ(crate.open_crate("EMU000001"), LTR_OK);
    RawClient data(port());
    ASSERT_EQ(data.connect_ltr11("EMU000001", 2), LTR_OK);
    server_->drop_data_connections();
    EXPECT_TRUE(data.closed_by_server());
    // A request that needs the crate selected earlier proves that this connection kept its state
    // and was not merely left open.
    EXPECT_EQ(crate.request<wire::ModuleList>(wire::GetModules{}).status, LTR_OK);
    RawClient again(port());
    EXPECT_EQ(again.connect_ltr11("EMU000001", 2), LTR_OK) << "the slot was freed";
}

TEST_F(ServerTest, RestartDropsEverythingAndForgetsSyncTypesAndRefusal) {
    set_sync_type(port(), "EMU000001", LTR021_SYNC_SEC_UP);
    ASSERT_EQ(server_->sync_type("EMU000001"), LTR021_SYNC_SEC_UP);
    RawClient crate(port());
    ASSERT_EQ(crate.hello(), LTR_OK);
    ASSERT_EQ(crate.open_crate(""), LTR_OK);
    RawClient data(port());
    ASSERT_EQ(data.connect_ltr11("EMU000001", 7), LTR_OK);
    // Set after both clients are connected, since later hellos would be refused. The final connect
    // succeeds only if the restart cleared the flag.
    server_->refuse_new_connections(true); // for good, until the restart
    server_->restart();
    EXPECT_TRUE(crate.closed_by_server());
    EXPECT_TRUE(data.closed_by_server());
    EXPECT_EQ(server_->sync_type("EMU000001"), 0);
    RawClient again(port());
    EXPECT_EQ(again.connect_ltr11("EMU000001", 7), LTR_OK);
}

TEST_F(ServerTest, CorruptedWordAndStallKeepTheSequence) {
    start(0.0);
    RawClient c(port());
    ASSERT_EQ(c.connect_ltr11("EMU000002", 3), LTR_OK);
    ASSERT_EQ(c.request<wire::AdcReply>(emutest::adc(64, 74)).status, LTR_OK);
    // Set before the start, so not even the first frame gets through. The start itself must still
    // be answered at once: a stall holds back data, not replies.
    server_->stall_data(300ms);
    ASSERT_EQ(c.request<wire::StatusReply>(wire::StartAcquisition{}).status, LTR_OK);
    EXPECT_FALSE(c.next(150ms).has_value()) << "data during a stall";
    Collected got;
    // The collect waits out the rest of the stall and expects counting from 0, so words held back
    // are delayed rather than dropped.
    collect(c, 1000, got);
    server_->corrupt_next_word();
    // Unpaced, the server runs ahead of the reader by what the socket buffers hold, so the
    // corrupted word arrives somewhere behind them: read until it shows, then well past it.
    std::size_t foreign = 0;
    std::size_t scanned = 0;
    // scanned persists between calls, so each word is examined once although got keeps growing. A
    // corrupted word is recognised by its missing tag.
    const auto count_new_words = [&] {
        for (; scanned < got.words.size(); ++scanned) {
            foreign += wire::ltr11::has_tag(got.words[scanned]) ? 0 : 1;
        }
    };
    // Bounds the loop if no corrupted word ever shows; foreign then stays 0 and the last check
    // fails instead of the test running on.
    constexpr std::size_t kReadAtMost = 16'000'000;
    while (foreign == 0 && got.words.size() < kReadAtMost) {
        collect(c, got.words.size() + 250000, got);
        // A fatal assertion inside collect leaves just that helper, so the caller has to ask
        // whether one happened. Without this the loop could spin on a dead connection.
        ASSERT_FALSE(HasFatalFailure());
        count_new_words();
    }
    // Reading on past the hit shows that a single word was altered, not the rest of the stream.
    collect(c, got.words.size() + 200000, got);
    count_new_words();
    EXPECT_EQ(foreign, 1u);
}

TEST_F(ServerTest, ClientThatKeepsUpGetsNoOverflowAtAnySpeedOrRate) {
    // The producer hands words over at its own wake-ups; that delay, however much crate time
    // it spans at a high speed, and the wait for a slow clock's next word are not the client
    // falling behind.
    struct Case {
        double speed;
        std::int32_t prescaler;
        std::int32_t divider;
        std::size_t words;
    };
    const Case cases[] = {
        {10.0, 1024, 65535, 2},    // the slowest clock: a word every 4.47 s of crate time
        {1000.0, 1024, 65535, 20}, // the same, 20 s of crate time between wake-ups
        {200.0, 1024, 149, 2000},  // 97.7 words/s, 4 s of crate time between wake-ups
    };
    for (const auto& k : cases) {
        SCOPED_TRACE("speed " + std::to_string(k.speed) + ", prescaler " +
                     std::to_string(k.prescaler) + ", divider " + std::to_string(k.divider));
        start(k.speed);
        RawClient c(port());
        ASSERT_EQ(c.connect_ltr11("EMU000001", 2), LTR_OK);
        ASSERT_EQ(c.request<wire::AdcReply>(emutest::adc(k.prescaler, k.divider)).status, LTR_OK);
        ASSERT_EQ(c.request<wire::StatusReply>(wire::StartAcquisition{}).status, LTR_OK);
        Collected got;
        collect(c, k.words, got);
    }
}

// Brackets the limit from both sides: a stall worth 1 s of crate time must be caught up without
// loss, and one worth 6 s must end the acquisition.
TEST_F(ServerTest, StallOfMoreThanThreeSecondsOfCrateTimeEndsInOverflow) {
    start(10.0); // a stall lasts real time: 100 ms are 1 s of crate time, 600 ms are 6 s
    RawClient c(port());
    ASSERT_EQ(c.connect_ltr11("EMU000001", 2), LTR_OK);
    ASSERT_EQ(c.request<wire::AdcReply>(emutest::adc(64, 74)).status, LTR_OK);
    ASSERT_EQ(c.request<wire::StatusReply>(wire::StartAcquisition{}).status, LTR_OK);
    Collected got;
    collect(c, 1000, got);
    server_->stall_data(100ms);
    collect(c, got.words.size() + 6250, got); // 2 s of crate time more, no overflow
    ASSERT_FALSE(HasFatalFailure());
    server_->stall_data(600ms);
    for (;;) {
        auto e = c.next();
        ASSERT_TRUE(e.has_value()) << "no overflow frame";
        if (std::holds_alternative<wire::Overflow>(e->message)) {
            // The overflow frame names the index of the first word not delivered. It has to equal
            // the number received so far, which shows that the words before the loss were sent
            // first.
            EXPECT_EQ(std::get<wire::Overflow>(e->message).lost_at_word, got.words.size());
            break;
        }
        const auto& d = std::get<wire::Data>(e->message);
        ASSERT_EQ(d.sequence, got.frames++);
        ASSERT_EQ(d.first_word, got.words.size());
        got.words.insert(got.words.end(), d.words.begin(), d.words.end());
    }
}

// Here the client itself falls behind rather than the server being stalled. At 375 kHz and speed
// 10 about 3.75 million words fall due per real second, and the client sleeps for one second, or
// 10 s of crate time.
TEST_F(ServerTest, ClientFarBehindGetsOverflowAfterEveryWordBeforeIt) {
    start(10.0);
    RawClient slow(port());
    ASSERT_EQ(slow.connect_ltr11("EMU000001", 2), LTR_OK);
    ASSERT_EQ(slow.request<wire::AdcReply>(emutest::adc(8, 4)).status, LTR_OK);
    ASSERT_EQ(slow.request<wire::StatusReply>(wire::StartAcquisition{}).status, LTR_OK);
    // While it does not read, others are served.
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(200ms);
        RawClient other(port());
        // A new hello has to be answered in each pass, so a blocked send to the slow client must
        // not hold up the server.
        ASSERT_EQ(other.hello(), LTR_OK);
    }
    std::uint64_t words = 0;
    std::uint32_t sequence = 0;
    for (;;) {
        auto e = slow.next();
        ASSERT_TRUE(e.has_value()) << "no overflow frame";
        if (std::holds_alternative<wire::Overflow>(e->message)) {
            const auto& o = std::get<wire::Overflow>(e->message);
            EXPECT_EQ(o.status, LTR_ERROR_OVERFLOW);
            EXPECT_EQ(o.lost_at_word, words);
            break;
        }
        const auto& d = std::get<wire::Data>(e->message);
        ASSERT_EQ(d.sequence, sequence++);
        ASSERT_EQ(d.first_word, words);
        words += d.words.size();
    }
    EXPECT_FALSE(slow.next(200ms).has_value()) << "data after the overflow";
    // The acquisition ended; the module can start again.
    EXPECT_EQ(slow.request<wire::StatusReply>(wire::StartAcquisition{}).status, LTR_OK);
}

} // namespace

namespace {

// The waits place each step relative to the server start: at about 0.1 s inside the refusal
// window, at about 0.6 s after it ends at 0.4 s and still before the drop at 0.8 s. Changing one
// sleep or event time means checking the others.
TEST(ServerEvents, ScenarioEventsFireOnTime) {
    const auto scenario = crateemu::parse_scenario(R"({
      "crates": [{ "serial": "EMU000001", "slots": { "2": "LTR11" } }],
      "events": [
        { "at_s": 0.0, "action": "refuse_new_connections", "duration_s": 0.4 },
        { "at_s": 0.8, "action": "drop_data_connections" }
      ]})",
                                                   "events");
    crateemu::Server server(scenario, crateemu::ServerOptions{});
    server.start();
    std::this_thread::sleep_for(100ms);
    {
        RawClient early(server.port());
        EXPECT_EQ(early.hello(), LTR_ERROR_SERVER_STOPPING);
    }
    std::this_thread::sleep_for(500ms); // past 0.4 s: accepted again
    RawClient data(server.port());
    ASSERT_EQ(data.connect_ltr11("EMU000001", 2), LTR_OK);
    RawClient crate(server.port());
    ASSERT_EQ(crate.hello(), LTR_OK);
    ASSERT_EQ(crate.open_crate("EMU000001"), LTR_OK);
    EXPECT_TRUE(data.closed_by_server(3s)) << "not dropped at 0.8 s";
    EXPECT_EQ(crate.request<wire::ModuleList>(wire::GetModules{}).status, LTR_OK);
}

// Both events fire at the same moment but name different slots of one crate, so an event applied
// too widely would either close the kept connection or leave the dropped one open.
TEST(ServerEvents, AnEventAimedAtOneModuleLeavesTheOthers) {
    const auto scenario = crateemu::parse_scenario(R"({
      "crates": [{ "serial": "EMU000001", "slots": { "2": "LTR11", "7": "LTR11" } }],
      "events": [
        { "at_s": 0.3, "action": "drop_data_connections", "crate": "EMU000001", "slot": 7 },
        { "at_s": 0.3, "action": "corrupt_one_word", "crate": "EMU000001", "slot": 2 }
      ]})",
                                                   "events");
    crateemu::Server server(scenario, crateemu::ServerOptions{});
    server.start();
    RawClient kept(server.port());
    ASSERT_EQ(kept.connect_ltr11("EMU000001", 2), LTR_OK);
    RawClient dropped(server.port());
    ASSERT_EQ(dropped.connect_ltr11("EMU000001", 7), LTR_OK);
    ASSERT_EQ(kept.request<wire::AdcReply>(emutest::adc(64, 74)).status, LTR_OK);
    ASSERT_EQ(kept.request<wire::StatusReply>(wire::StartAcquisition{}).status, LTR_OK);
    // Also serves as the clock: once slot 7 is closed, the time of the corruption event has come
    // too. Both clients must be connected before 0.3 s.
    EXPECT_TRUE(dropped.closed_by_server(5s)) << "not dropped at 0.3 s";
    // Slot 2 goes on, and its data carries the one corrupt word aimed at it.
    Collected got;
    std::size_t foreign = 0;
    while (foreign == 0 && got.words.size() < 10000) {
        collect(kept, got.words.size() + 100, got);
        ASSERT_FALSE(HasFatalFailure());
        // Assigned, not added, because the count runs over the whole collection again in each
        // pass. The limit of 10000 words is about 3.2 s of data at 3125 words/s.
        foreign = static_cast<std::size_t>(
            std::count_if(got.words.begin(), got.words.end(),
                          [](std::uint32_t w) { return !wire::ltr11::has_tag(w); }));
    }
    EXPECT_EQ(foreign, 1u);
}

TEST(ServerEvents, ALoseWordsEventShortensOneIntervalOfItsModule) {
    // 0.1 s pulses at 3125 words/s: 312 or 313 words apart; 100 conversions lost at 0.5 s.
    const auto scenario = crateemu::parse_scenario(R"({
      "crates": [{ "serial": "EMU000001",
                   "slots": { "1": "LTR021", "2": "LTR11", "7": "LTR11" },
                   "sync_input": { "period_s": 0.1 } }],
      "events": [
        { "at_s": 0.5, "action": "lose_words", "crate": "EMU000001", "slot": 2, "words": 100 },
        { "at_s": 0.6, "action": "lose_words", "crate": "EMU000001", "slot": 7, "words": 1 }
      ]})",
                                                   "events");
    emutest::LogRecorder log;
    crateemu::ServerOptions o;
    o.log = log.sink();
    crateemu::Server server(scenario, o);
    server.start();
    emutest::set_sync_type(server.port(), "EMU000001", LTR021_SYNC_START_UP);
    RawClient data(server.port());
    ASSERT_EQ(data.connect_ltr11("EMU000001", 2), LTR_OK);
    ASSERT_EQ(data.request<wire::AdcReply>(emutest::adc(64, 74)).status, LTR_OK);
    ASSERT_EQ(data.request<wire::StatusReply>(wire::StartAcquisition{}).status, LTR_OK);
    Collected got;
    collect(data, 3125 * 3 / 2, got);
    std::vector<std::size_t> steps;
    for (std::size_t i = 1; i < got.marks.size(); ++i) {
        if ((got.marks[i] >> 16) != (got.marks[i - 1] >> 16)) {
            steps.push_back(i);
        }
    }
    std::size_t short_ones = 0;
    for (std::size_t i = 1; i < steps.size(); ++i) {
        const std::size_t n = steps[i] - steps[i - 1];
        EXPECT_TRUE(n == 312 || n == 313 || n == 212 || n == 213) << n;
        short_ones += n < 300 ? 1 : 0;
    }
    EXPECT_EQ(short_ones, 1u);
    // Nothing acquires on slot 7, so that event did nothing, and said so.
    EXPECT_TRUE(log.logged("fault not made: 1 words lost on EMU000001 slot 7 is not acquiring"));
}

// Replies that pile up in the server for one client must have a bound; beyond it the server closes
// that connection and goes on serving others.
TEST(ServerEvents, ClientThatNeverReadsRepliesIsCutOff) {
    crateemu::Server server(crateemu::default_scenario(), crateemu::ServerOptions{});
    server.start();
    // What the kernel buffers for a client that does not read is not the server's memory; a
    // small receive buffer makes the replies wait in the server soon.
    RawClient greedy(server.port(), 64 * 1024);
    ASSERT_EQ(greedy.hello(), LTR_OK);
    ASSERT_EQ(greedy.open_crate(""), LTR_OK);
    // 300000 requests of 12 bytes ask for ~15 MB of crate lists.
    std::vector<std::byte> burst;
    for (int i = 0; i < 300000; ++i) {
        wire::encode(wire::Envelope{static_cast<std::uint32_t>(i + 10), wire::GetCrates{}}, burst);
    }
    // Requests and never a read, until the server cuts the client off: a server that sends its
    // replies as fast as they come takes one burst from a client that reads afterwards.
    for (int round = 0; round < 8; ++round) {
        try {
            greedy.send_bytes(burst);
        } catch (const std::exception&) {
            break; // the server closed while the requests were still being written
        }
    }
    EXPECT_TRUE(greedy.closed_by_server(20s));
    // A new client must still be greeted, which shows that cutting off the greedy one left the
    // server working.
    RawClient other(server.port());
    EXPECT_EQ(other.hello(), LTR_OK);
}

} // namespace
