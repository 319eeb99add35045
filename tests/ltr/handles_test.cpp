// Records that were never opened, were damaged, went stale or were re-initialised: every entry
// point refuses them with a status, never follows them.
#include <cstring>
#include <random>
#include <set>
#include <thread>

#include "client_fixture.h"

using namespace testsrv;

namespace {

// Adds nothing to ClientTest; it only gives these tests their suite name.
class Handles : public ClientTest {};

// Every call that takes an LTR11 record, on a record in the given state.
void expect_all_ltr11_calls(Ltr11Record& m, int32_t status) {
    // EXPECT lets the remaining calls run after a mismatch. LTR11_Close comes last because it
    // could change the record the others are tested on.
    EXPECT_EQ(LTR11_SetADC(&m), status);
    EXPECT_EQ(LTR11_Start(&m), status);
    EXPECT_EQ(LTR11_Stop(&m), status);
    // The buffers and the size are valid, so the record is the only thing wrong; null pointers
    // would give LTR_ERROR_INVALID_ARGUMENT instead.
    uint32_t src[4] = {};
    double dest[4];
    int32_t size = 4;
    EXPECT_EQ(LTR11_ProcessData(&m, src, dest, &size, 1, 1), status);
    uint32_t data[4];
    EXPECT_EQ(LTR_Recv(&m.Connection, data, nullptr, 4, 10), status);
    EXPECT_EQ(LTR11_Close(&m), status);
}

TEST_F(Handles, ZeroedAndGarbageRecordsAreRefused) {
    Ltr11Record zero{};
    expect_all_ltr11_calls(zero, LTR_ERROR_INVALID_HANDLE);

    // The fixed seed repeats the same 50 records on every run, so a failure can be reproduced.
    std::mt19937 random(12345);
    for (int round = 0; round < 50; ++round) {
        Ltr11Record garbage;
        auto* bytes = reinterpret_cast<unsigned char*>(&garbage);
        for (std::size_t i = 0; i < sizeof garbage; ++i) {
            bytes[i] = static_cast<unsigned char>(random());
        }
        expect_all_ltr11_calls(garbage, LTR_ERROR_INVALID_HANDLE);
        LtrConnection c;
        std::memcpy(&c, bytes, sizeof c);
        uint16_t ids[16];
        EXPECT_EQ(LTR_GetCrateModules(&c, ids), LTR_ERROR_INVALID_HANDLE);
        Ltr021Record u;
        // The same random bytes serve as the other record types. This relies on neither being
        // larger than Ltr11Record, or the copy would read past the end of garbage.
        std::memcpy(&u, bytes, sizeof u);
        EXPECT_EQ(LTR021_SetCrateSyncType(&u, 0), LTR_ERROR_INVALID_HANDLE);
    }
}

TEST_F(Handles, NullPointersAreInvalidArguments) {
    EXPECT_EQ(LTR_Init(nullptr), LTR_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(LTR_Open(nullptr), LTR_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(LTR_GetCrates(nullptr, nullptr), LTR_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(LTR_GetCrateModules(nullptr, nullptr), LTR_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(LTR_Recv(nullptr, nullptr, nullptr, 1, 0), LTR_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(LTR11_Init(nullptr), LTR_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(LTR11_Open(nullptr, kLoopback, 1, "X", 1), LTR_ERROR_INVALID_ARGUMENT);
    Ltr11Record m{};
    // Nothing needs to listen on port 1: the null serial must be reported as such and not as a
    // failed connection.
    EXPECT_EQ(LTR11_Open(&m, kLoopback, 1, nullptr, 1), LTR_ERROR_INVALID_ARGUMENT);
    // The record is zeroed and so has no valid handle either; this status shows that the pointers
    // are checked first.
    EXPECT_EQ(LTR11_ProcessData(&m, nullptr, nullptr, nullptr, 1, 1), LTR_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(LTR021_Open(nullptr, kLoopback, 1, "X"), LTR_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(LTR021_SetCrateSyncType(nullptr, 0), LTR_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(LTR021_Close(nullptr), LTR_ERROR_INVALID_ARGUMENT);
}

TEST_F(Handles, CloseMakesEveryCopyOfTheRecordStale) {
    ScriptServer server(serve_plain);
    Ltr11Record m;
    LTR11_Init(&m);
    ASSERT_EQ(LTR11_Open(&m, kLoopback, server.port(), "CRATE-A", 2), LTR_OK);
    // Taken while the session is open, so it keeps the live handle whatever LTR11_Close does to m.
    const Ltr11Record copy = m;
    ASSERT_EQ(LTR11_Close(&m), LTR_OK);
    Ltr11Record stale = copy;
    expect_all_ltr11_calls(stale, LTR_ERROR_INVALID_HANDLE);
    // A new session may reuse the table slot; the old handle still does not name it.
    ASSERT_EQ(LTR11_Open(&m, kLoopback, server.port(), "CRATE-A", 2), LTR_OK);
    // Copied afresh, because the calls above had write access to the previous one.
    stale = copy;
    EXPECT_EQ(LTR11_Start(&stale), LTR_ERROR_INVALID_HANDLE);
    // The new session still works after the stale attempt, so the old handle neither reached nor
    // disturbed it.
    EXPECT_EQ(LTR11_Start(&m), LTR_OK);
    EXPECT_EQ(LTR11_Close(&m), LTR_OK);
}

TEST_F(Handles, ReinitReleasesTheOpenConnection) {
    // Counts the connections the client has closed. It is atomic because the server script raises
    // it while the test thread polls it.
    std::atomic<int> closed{0};
    ScriptServer server([&](Peer& peer) {
        if (!answer_hello(peer)) {
            return;
        }
        // The script answers one open of either kind and then waits for the client to hang up, so
        // each released connection adds one to the count.
        auto open = peer.read();
        if (std::holds_alternative<wire::OpenCrate>(open->message)) {
            peer.send(open->request_id, wire::StatusReply{0});
        } else {
            peer.send(open->request_id, wire::ModuleOpened{});
        }
        if (peer.closed_by_client()) {
            closed.fetch_add(1);
        }
    });
    // Polls for up to two seconds and returns the count as it stands, so a caller's comparison
    // also catches closes beyond those expected so far.
    auto wait_closed = [&](int n) {
        for (int i = 0; i < 200 && closed.load() < n; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return closed.load();
    };

    LtrConnection c = crate_record(server.port());
    ASSERT_EQ(LTR_Open(&c), LTR_OK);
    // Keeps the old handle, which LTR_Init is about to replace in c.
    const LtrConnection before = c;
    ASSERT_EQ(LTR_Init(&c), LTR_OK);
    EXPECT_EQ(wait_closed(1), 1);
    LtrConnection old = before;
    uint16_t ids[16];
    EXPECT_EQ(LTR_GetCrateModules(&old, ids), LTR_ERROR_INVALID_HANDLE);
    EXPECT_EQ(c.ServerAddress, LTR_DEFAULT_SERVER_ADDRESS);

    // A second open on the same record replaces the first connection.
    c.ServerPort = server.port();
    ASSERT_EQ(LTR_Open(&c), LTR_OK);
    ASSERT_EQ(LTR_Open(&c), LTR_OK);
    // Two closes in all: one from LTR_Init and one from the replaced connection. The newest
    // connection of c stays open, so the third close below belongs to the module.
    EXPECT_EQ(wait_closed(2), 2);

    Ltr11Record m;
    LTR11_Init(&m);
    ASSERT_EQ(LTR11_Open(&m, kLoopback, server.port(), "CRATE-A", 2), LTR_OK);
    EXPECT_EQ(m.Connection.Channel, 2);
    EXPECT_STREQ(m.Connection.CrateSerial, "CRATE-A");
    ASSERT_EQ(LTR11_Init(&m), LTR_OK);
    EXPECT_EQ(wait_closed(3), 3);
    expect_all_ltr11_calls(m, LTR_ERROR_INVALID_HANDLE);

    Ltr021Record u{};
    ASSERT_EQ(LTR021_Open(&u, kLoopback, server.port(), "CRATE-A"), LTR_OK);
    ASSERT_EQ(LTR021_Init(&u), LTR_OK);
    EXPECT_EQ(wait_closed(4), 4);
}

TEST_F(Handles, DefaultServerIsWhatInitFillsIn) {
    LtrConnection c{};
    LTR_Init(&c);
    EXPECT_EQ(c.ServerAddress, 0x7F000001u);
    EXPECT_EQ(c.ServerPort, 40711);
    EXPECT_EQ(c.CrateSerial[0], '\0');
    // The default is read when a record is initialised, so both records must be initialised after
    // this call to show it.
    LtrClientSetDefaultServer(0x7F000002, 1234);
    Ltr11Record m{};
    LTR_Init(&c);
    LTR11_Init(&m);
    EXPECT_EQ(c.ServerAddress, 0x7F000002u);
    EXPECT_EQ(c.ServerPort, 1234);
    EXPECT_EQ(m.Connection.ServerPort, 1234);
    EXPECT_EQ(m.Size, static_cast<int32_t>(sizeof(Ltr11Record)));
    // The setting is process-wide and would otherwise reach later tests.
    LtrClientSetDefaultServer(LTR_DEFAULT_SERVER_ADDRESS, LTR_DEFAULT_SERVER_PORT);
}

TEST_F(Handles, EveryStatusHasItsOwnText) {
    // 12345 is assigned to no status, so this is the fallback text that the real codes must not
    // return.
    const std::string unknown = LTR_GetErrorString(12345);
    EXPECT_EQ(unknown, "unknown status");
    std::set<std::string> texts;
    // The list is kept by hand: a new status has to be added here to be checked. The codes from
    // -27 to -39 are left out, and -27 is tested below as unassigned.
    const int32_t codes[] = {0,   -1,  -2,  -3,  -4,  -5,  -6,  -7,  -8,  -9,  -10, -11,
                             -12, -13, -14, -15, -16, -17, -18, -19, -20, -21, -22, -23,
                             -24, -25, -26, -40, -41, -42, -43, -44, -45, -46, -47};
    for (int32_t code : codes) {
        const std::string text = LTR_GetErrorString(code);
        EXPECT_NE(text, unknown) << code;
        // insert() reports false in second when the text is already in the set, which exposes two
        // codes sharing one message.
        EXPECT_TRUE(texts.insert(text).second) << code << " repeats " << text;
    }
    EXPECT_EQ(std::string(LTR_GetErrorString(-27)), unknown);
}

} // namespace
