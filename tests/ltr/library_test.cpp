// The client library as a program loads it: linked through its shared file (the .so, or the DLL
// through its import library), so only the exported C names are reachable and the library's own
// start-up (Winsock, threads, the C++ runtime inside it) is the one that runs.
#include <cstring>
#include <string>

#include "client_fixture.h"

using namespace testsrv;

namespace {

class Library : public ClientTest {};

TEST_F(Library, RefusedConnectIsAnErrorWithItsOwnText) {
    LtrConnection c = crate_record(net::closed_port());
    EXPECT_EQ(LTR_Open(&c), LTR_ERROR_CONNECT);
    EXPECT_NE(logged().find("LTR_Open 127.0.0.1:"), std::string::npos) << logged();
    const std::string refused = LTR_GetErrorString(LTR_ERROR_CONNECT);
    EXPECT_FALSE(refused.empty());
    EXPECT_NE(refused, LTR_GetErrorString(LTR_OK));
}

TEST_F(Library, ListsCratesAndStreamsWordsInOrder) {
    ScriptServer crates(serve_plain);
    LtrConnection c = crate_record(crates.port());
    ASSERT_EQ(LTR_Open(&c), LTR_OK);
    char serials[16][16] = {};
    ASSERT_EQ(LTR_GetCrates(&c, serials), LTR_OK);
    EXPECT_STREQ(serials[0], "CRATE-A");
    EXPECT_STREQ(serials[1], "CRATE-B");
    EXPECT_EQ(LTR_Close(&c), LTR_OK);

    ScriptServer module([](Peer& peer) {
        if (!open_and_start(peer)) {
            return;
        }
        peer.send(0, data_frame(0, 0, 10));
        peer.send(0, data_frame(1, 10, 5));
        peer.closed_by_client();
    });
    Ltr11Record m{};
    LTR11_Init(&m);
    ASSERT_EQ(LTR11_Open(&m, kLoopback, module.port(), "CRATE-A", 2), LTR_OK);
    ASSERT_EQ(LTR11_SetADC(&m), LTR_OK);
    ASSERT_EQ(LTR11_Start(&m), LTR_OK);
    uint32_t data[15] = {};
    uint32_t marks[15] = {};
    ASSERT_EQ(LTR_Recv(&m.Connection, data, marks, 15, 2000), 15);
    for (uint32_t i = 0; i < 15; ++i) {
        EXPECT_EQ(data[i], i);
        EXPECT_EQ(marks[i], 0x10000u + i);
    }
    EXPECT_EQ(LTR11_Close(&m), LTR_OK);
}

} // namespace
