// Connecting, requests and replies against scripted servers, including servers that misbehave.
#include <chrono>
#include <cstring>
#include <thread>

#include "client_fixture.h"

using namespace testsrv;
using namespace std::chrono_literals;

namespace {

class Connection : public ClientTest {};

std::uint16_t unused_port() {
    return net::closed_port();
}

TEST_F(Connection, RefusedConnectAnswersAtOnceAndIsLogged) {
    LtrConnection c = crate_record(unused_port());
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(LTR_Open(&c), LTR_ERROR_CONNECT);
    // A refusal has to come back at once; 1 s is shorter than either timeout set by the fixture,
    // so waiting one out would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    EXPECT_NE(logged().find("LTR_Open 127.0.0.1:"), std::string::npos) << logged();
    uint16_t ids[16];
    EXPECT_EQ(LTR_GetCrateModules(&c, ids), LTR_ERROR_INVALID_HANDLE);
}

TEST_F(Connection, ListsCratesAndModules) {
    ScriptServer server(serve_plain);
    LtrConnection c = crate_record(server.port());
    ASSERT_EQ(LTR_Open(&c), LTR_OK);
    char serials[16][16];
    // Filling with x shows what the client writes itself: the end mark after CRATE-A and the
    // cleared entries from 2 on cannot be left over from the caller.
    std::memset(serials, 'x', sizeof serials);
    ASSERT_EQ(LTR_GetCrates(&c, serials), LTR_OK);
    EXPECT_EQ(std::string(serials[0], 7), "CRATE-A");
    EXPECT_EQ(serials[0][7], '\0');
    EXPECT_EQ(std::string(serials[1], 7), "CRATE-B");
    for (int i = 2; i < 16; ++i) {
        EXPECT_EQ(serials[i][0], '\0') << i;
    }
    // The server itself has no modules to list; the scripted one answers with an empty crate.
    std::strcpy(c.CrateSerial, "CRATE-A");
    // The same record is opened a second time, now for a crate, with no close in between.
    ASSERT_EQ(LTR_Open(&c), LTR_OK);
    uint16_t ids[16] = {};
    ASSERT_EQ(LTR_GetCrateModules(&c, ids), LTR_OK);
    EXPECT_EQ(ids[0], LTR_MID_LTR021); // word i is slot i + 1
    EXPECT_EQ(ids[1], LTR_MID_LTR11);
    EXPECT_EQ(ids[8], LTR_MID_LTR11);
    EXPECT_EQ(ids[2], 0);

    std::strcpy(c.CrateSerial, "NOPE");
    // This failed open also takes away the connection the record had to CRATE-A, so the next call
    // finds no handle.
    EXPECT_EQ(LTR_Open(&c), LTR_ERROR_NO_SUCH_CRATE);
    EXPECT_EQ(LTR_GetCrateModules(&c, ids), LTR_ERROR_INVALID_HANDLE);
}

TEST_F(Connection, EmptySerialsFromTheServerTakeNoEntry) {
    ScriptServer server([](Peer& peer) {
        if (!answer_hello(peer)) {
            return;
        }
        auto open = peer.read();
        if (!open) {
            return;
        }
        peer.send(open->request_id, wire::StatusReply{0});
        auto get = peer.read();
        if (!get) {
            return;
        }
        wire::Serial junk_behind_end{};
        // The first character is the end mark, so this serial counts as empty although bytes
        // follow it.
        std::memcpy(junk_behind_end.data(), "\0junk", 5);
        wire::Serial a{};
        std::memcpy(a.data(), "CRATE-A", 7);
        wire::Serial b{};
        std::memcpy(b.data(), "CRATE-B", 7);
        // Entries 0 and 2 of the reply are empty, so CRATE-A and CRATE-B move up from 1 and 3 to 0
        // and 1.
        peer.send(get->request_id, wire::CrateList{0, {wire::Serial{}, a, junk_behind_end, b}});
        peer.closed_by_client();
    });
    LtrConnection c = crate_record(server.port());
    ASSERT_EQ(LTR_Open(&c), LTR_OK);
    char serials[16][16];
    std::memset(serials, 'x', sizeof serials);
    ASSERT_EQ(LTR_GetCrates(&c, serials), LTR_OK);
    EXPECT_EQ(std::string(serials[0]), "CRATE-A");
    EXPECT_EQ(std::string(serials[1]), "CRATE-B");
    for (int i = 2; i < 16; ++i) {
        // Whole entries are checked, not only their first character, so neither the x filling nor
        // junk may remain.
        for (int k = 0; k < 16; ++k) {
            EXPECT_EQ(serials[i][k], '\0') << i << " " << k;
        }
    }
}

TEST_F(Connection, SerialOfSixteenCharactersTravelsWholeAndNothingBehindIt) {
    std::mutex m;
    wire::Serial seen{};
    ScriptServer server([&](Peer& peer) {
        if (!answer_hello(peer)) {
            return;
        }
        auto open = peer.read();
        if (open && std::holds_alternative<wire::OpenCrate>(open->message)) {
            std::lock_guard lock(m);
            // Saved before the reply goes out, so the serial is there once LTR_Open has returned.
            // The script and the test both take m to reach it.
            seen = std::get<wire::OpenCrate>(open->message).serial;
            peer.send(open->request_id, wire::StatusReply{0});
        }
        peer.closed_by_client();
    });
    // The record is followed by bytes that must not be read as part of the serial.
    struct {
        LtrConnection c;
        char after[8];
    } rec{};
    LTR_Init(&rec.c);
    rec.c.ServerPort = server.port();
    // Sixteen characters fill the field and leave no room for an end mark, so the client has to
    // stop at the field size.
    std::memcpy(rec.c.CrateSerial, "0123456789ABCDEF", 16);
    std::memset(rec.after, 'Z', sizeof rec.after);
    ASSERT_EQ(LTR_Open(&rec.c), LTR_OK);
    {
        std::lock_guard lock(m);
        EXPECT_EQ(std::string(seen.data(), 16), "0123456789ABCDEF");
    }
    LTR_Close(&rec.c);

    // Characters behind an end mark are not sent either.
    Ltr021Record unit{};
    char entry[16];
    std::memcpy(entry, "AB\0garbagegarbag", 16);
    ScriptServer server2([&](Peer& peer) {
        if (!answer_hello(peer)) {
            return;
        }
        auto open = peer.read();
        if (open && std::holds_alternative<wire::OpenModule>(open->message)) {
            std::lock_guard lock(m);
            seen = std::get<wire::OpenModule>(open->message).serial;
            peer.send(open->request_id, wire::ModuleOpened{});
        }
        peer.closed_by_client();
    });
    ASSERT_EQ(LTR021_Open(&unit, kLoopback, server2.port(), entry), LTR_OK);
    std::lock_guard lock(m);
    // The other characters of the expected serial are zero, so the comparison fails if any of the
    // garbage was sent.
    EXPECT_EQ(seen, (wire::Serial{'A', 'B'}));
    LTR021_Close(&unit);
}

TEST_F(Connection, SilentServerTimesOutWithinTheBound) {
    LtrClientSetTimeouts(0, 700);
    // The script neither answers nor hangs up, so the client ends by its own timeout and not by a
    // lost connection.
    ScriptServer server([](Peer& peer) { peer.closed_by_client(10s); });
    LtrConnection c = crate_record(server.port());
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(LTR_Open(&c), LTR_ERROR_REPLY_TIMEOUT);
    const auto took = std::chrono::steady_clock::now() - t0;
    // The bounds sit around the 700 ms timeout: 600 ms allows for clock slack, 5 s for slow
    // builds.
    EXPECT_GE(took, 600ms);
    EXPECT_LT(took, 5s);
}

// Servers that answer the Hello wrongly, each one a case.
struct BadHello {
    // Becomes part of the test name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    // Gets the id of the client's Hello, which a proper reply repeats.
    std::function<void(Peer&, std::uint32_t id)> answer;
    std::int32_t status;
};

// GoogleTest finds this by the argument type and prints the case name in place of raw bytes.
void PrintTo(const BadHello& c, std::ostream* os) {
    *os << c.name;
}

class BadHelloTest : public ClientTest, public ::testing::WithParamInterface<BadHello> {};

TEST_P(BadHelloTest, GivesANegativeStatusAndNoConnection) {
    const BadHello& c = GetParam();
    ScriptServer server([&](Peer& peer) {
        auto hello = peer.read();
        if (hello) {
            c.answer(peer, hello->request_id);
        }
        peer.closed_by_client(3s);
    });
    LtrConnection rec = crate_record(server.port());
    EXPECT_EQ(LTR_Open(&rec), c.status);
    char serials[16][16] = {};
    // Whatever went wrong, the record must not keep a half-open connection that later calls would
    // use.
    EXPECT_EQ(LTR_GetCrates(&rec, serials), LTR_ERROR_INVALID_HANDLE);
    EXPECT_FALSE(logged().empty());
}

// Takes int because an int does not convert to std::byte by itself; each value is cast and must
// fit in 0 to 255.
std::vector<std::byte> bytes_of(std::initializer_list<int> values) {
    std::vector<std::byte> out;
    for (int v : values) {
        out.push_back(static_cast<std::byte>(v));
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadHelloTest,
    ::testing::Values(
        BadHello{"OtherVersion",
                 [](Peer& p, std::uint32_t id) {
                     // The magic is right and the version is 2 in place of 1; the next case turns
                     // that round, and both give the same status.
                     p.send(id, wire::HelloReply{wire::kMagic, 2, 0});
                 },
                 LTR_ERROR_VERSION},
        BadHello{"OtherMagic",
                 [](Peer& p, std::uint32_t id) {
                     p.send(id, wire::HelloReply{0x1234, 1, 0});
                 },
                 LTR_ERROR_VERSION},
        BadHello{"RefusedAsStopping",
                 [](Peer& p, std::uint32_t id) {
                     // A well-formed reply with the server's own status in it, which LTR_Open
                     // hands on unchanged.
                     p.send(id, wire::HelloReply{wire::kMagic, 1, LTR_ERROR_SERVER_STOPPING});
                 },
                 LTR_ERROR_SERVER_STOPPING},
        BadHello{"GarbageBytes",
                 [](Peer& p, std::uint32_t) {
                     p.send_bytes(bytes_of({1, 0, 0, 0, 0xEE, 0xEE, 0, 0, 1, 0, 0, 0, 7}));
                 },
                 LTR_ERROR_PROTOCOL},
        BadHello{"OversizedHeader",
                 [](Peer& p, std::uint32_t) {
                     // Only the header is sent, so the client must refuse the size at once;
                     // waiting for the payload would end in a timeout instead.
                     p.send_bytes(bytes_of({0xFF, 0xFF, 0xFF, 0x7F, 2, 0, 0, 0, 1, 0, 0, 0}));
                 },
                 LTR_ERROR_PROTOCOL},
        BadHello{"NonZeroFlags",
                 [](Peer& p, std::uint32_t) {
                     p.send_bytes(bytes_of({0, 0, 0, 0, 2, 0, 1, 0, 1, 0, 0, 0}));
                 },
                 LTR_ERROR_PROTOCOL},
        BadHello{"WrongReplyType", [](Peer& p, std::uint32_t id) { p.send(id, wire::CrateList{}); },
                 LTR_ERROR_PROTOCOL},
        BadHello{"ReplyToAnotherId",
                 [](Peer& p, std::uint32_t id) { p.send(id + 7, wire::HelloReply{}); },
                 LTR_ERROR_PROTOCOL},
        BadHello{"ShortPayload",
                 [](Peer& p, std::uint32_t id) {
                     // The frame is cut to the four payload bytes its header claims. It is
                     // complete as a frame and wrong only for its type, so the client has nothing
                     // more to wait for.
                     auto frame = wire::encode({id, wire::HelloReply{}});
                     frame[0] = std::byte{4}; // claims 4 bytes: too short for a HelloReply
                     frame.resize(wire::kHeaderSize + 4);
                     p.send_bytes(frame);
                 },
                 LTR_ERROR_PROTOCOL},
        BadHello{"ClosesAtOnce", [](Peer& p, std::uint32_t) { p.close(); },
                 LTR_ERROR_CONNECTION_LOST}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Connection, LateReplyIsDrainedNotTakenForTheNextRequest) {
    LtrClientSetTimeouts(0, 700);
    ScriptServer server([](Peer& peer) {
        if (!answer_hello(peer)) {
            return;
        }
        auto open = peer.read();
        peer.send(open->request_id, wire::StatusReply{0});
        // The first listing is answered after the client gave up, with a list it must ignore;
        // the second one right away.
        auto first = peer.read();
        // Time from the first listing: the client gives up at 700 ms, the stale list leaves at
        // 1200 ms, and after its 700 ms sleep the test asks again at about 1400 ms, with the stale
        // list already waiting.
        std::this_thread::sleep_for(1200ms);
        wire::Serial stale{'S', 'T', 'A', 'L', 'E'};
        // The old request id is what tells this list from the answer to the second request.
        peer.send(first->request_id, wire::CrateList{0, {stale}});
        auto second = peer.read();
        if (second) {
            peer.send(second->request_id, wire::CrateList{0, {wire::Serial{'N', 'E', 'W'}}});
        }
        peer.closed_by_client();
    });
    LtrConnection c = crate_record(server.port());
    ASSERT_EQ(LTR_Open(&c), LTR_OK);
    char serials[16][16];
    std::memset(serials, 0, sizeof serials);
    std::strcpy(serials[0], "KEEP");
    EXPECT_EQ(LTR_GetCrates(&c, serials), LTR_ERROR_REPLY_TIMEOUT);
    EXPECT_STREQ(serials[0], "KEEP"); // a failed listing leaves the table alone
    std::this_thread::sleep_for(700ms);
    ASSERT_EQ(LTR_GetCrates(&c, serials), LTR_OK);
    EXPECT_STREQ(serials[0], "NEW");
}

TEST_F(Connection, RefusalsComeBackAsTheServersStatus) {
    ScriptServer server([](Peer& peer) {
        if (!answer_hello(peer)) {
            return;
        }
        auto open = peer.read();
        peer.send(open->request_id, wire::StatusReply{0});
        while (auto r = peer.read()) {
            if (std::holds_alternative<wire::GetModules>(r->message)) {
                wire::ModuleList l;
                l.status = LTR_ERROR_MODULE_LIST_FAILED;
                // A recognisable filling: if the client copied ids from a failed reply, ids[0]
                // would no longer be 7.
                l.ids.fill(0xAAAA);
                peer.send(r->request_id, l);
            } else {
                // A request the connection cannot serve: a bare status in place of the list.
                peer.send(r->request_id, wire::StatusReply{LTR_ERROR_NO_CRATE_SELECTED});
            }
        }
    });
    LtrConnection c = crate_record(server.port());
    ASSERT_EQ(LTR_Open(&c), LTR_OK);
    uint16_t ids[16];
    std::fill(std::begin(ids), std::end(ids), 7);
    EXPECT_EQ(LTR_GetCrateModules(&c, ids), LTR_ERROR_MODULE_LIST_FAILED);
    EXPECT_EQ(ids[0], 7);
    char serials[16][16] = {"OLD"};
    // The reply is not a list, but a bare status may answer in its place and becomes the result of
    // the call.
    EXPECT_EQ(LTR_GetCrates(&c, serials), LTR_ERROR_NO_CRATE_SELECTED);
    EXPECT_STREQ(serials[0], "OLD");
    // The connection stays usable after a refusal.
    EXPECT_EQ(LTR_GetCrateModules(&c, ids), LTR_ERROR_MODULE_LIST_FAILED);
}

TEST_F(Connection, GarbageAfterOpenDropsTheConnection) {
    ScriptServer server([](Peer& peer) {
        if (!answer_hello(peer)) {
            return;
        }
        auto open = peer.read();
        peer.send(open->request_id, wire::StatusReply{0});
        auto r = peer.read();
        // A reply that claims a type this version does not know.
        auto frame = wire::encode({r->request_id, wire::StatusReply{0}});
        // Everything else in the frame is valid, the request id too, so the type alone causes the
        // refusal.
        frame[4] = std::byte{0x77};
        peer.send_bytes(frame);
        peer.closed_by_client();
    });
    LtrConnection c = crate_record(server.port());
    ASSERT_EQ(LTR_Open(&c), LTR_OK);
    uint16_t ids[16];
    EXPECT_EQ(LTR_GetCrateModules(&c, ids), LTR_ERROR_PROTOCOL);
    // The first call reports the broken reply and drops the connection. The record still has its
    // handle, so the second call answers connection lost and not invalid handle.
    EXPECT_EQ(LTR_GetCrateModules(&c, ids), LTR_ERROR_CONNECTION_LOST);
}

TEST_F(Connection, Ltr021SetsTheSyncTypeAndFailsCleanlyWhenNotOpen) {
    ScriptServer server(serve_plain);
    Ltr021Record unit{};
    ASSERT_EQ(LTR021_Init(&unit), LTR_OK);
    EXPECT_EQ(LTR021_SetCrateSyncType(&unit, 6), LTR_ERROR_INVALID_HANDLE);
    EXPECT_EQ(LTR021_Close(&unit), LTR_ERROR_INVALID_HANDLE);
    ASSERT_EQ(LTR021_Open(&unit, kLoopback, server.port(), "CRATE-A"), LTR_OK);
    EXPECT_EQ(LTR021_SetCrateSyncType(&unit, 6), LTR_OK);
    // The refused type comes back as an error and leaves the unit open, as the close below
    // succeeds.
    EXPECT_EQ(LTR021_SetCrateSyncType(&unit, 9), LTR_ERROR_INVALID_SYNC_TYPE);
    EXPECT_NE(logged().find("LTR021_SetCrateSyncType 127.0.0.1:"), std::string::npos) << logged();
    EXPECT_EQ(LTR021_Close(&unit), LTR_OK);
    EXPECT_EQ(LTR021_SetCrateSyncType(&unit, 6), LTR_ERROR_INVALID_HANDLE);
    // An open that fails leaves a record the other calls refuse.
    ASSERT_EQ(LTR021_Open(&unit, kLoopback, server.port(), "CRATE-A"), LTR_OK);
    // The second open fails on connecting, and the connection from the first one is gone as well.
    EXPECT_EQ(LTR021_Open(&unit, kLoopback, unused_port(), "CRATE-A"), LTR_ERROR_CONNECT);
    EXPECT_EQ(LTR021_SetCrateSyncType(&unit, 6), LTR_ERROR_INVALID_HANDLE);
    EXPECT_EQ(LTR021_Close(&unit), LTR_ERROR_INVALID_HANDLE);
}

TEST_F(Connection, ReceiveOnACrateConnectionWaitsAndReturnsNothing) {
    ScriptServer server(serve_plain);
    LtrConnection c = crate_record(server.port());
    ASSERT_EQ(LTR_Open(&c), LTR_OK);
    uint32_t data[4] = {9, 9, 9, 9};
    // The result is a count of words: none came within 200 ms, which is no error, and data[0]
    // keeps its 9.
    EXPECT_EQ(LTR_Recv(&c, data, nullptr, 4, 200), 0);
    EXPECT_EQ(data[0], 9u);
    // The connection is still good for requests afterwards.
    uint16_t ids[16];
    EXPECT_EQ(LTR_GetCrateModules(&c, ids), LTR_OK);
}

} // namespace
