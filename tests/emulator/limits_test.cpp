// Clients that would hold the server's resources: too many connections, no Hello, a frame
// never finished, a frame larger than any request, clients that stop reading. (A process out of
// descriptors: limits_descriptors_test.cpp.)
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "crateemu/server.h"
#include "limits_fixture.h"
#include "raw_client.h"

using namespace std::chrono_literals;
using emutest::collect;
using emutest::Collected;
using emutest::RawClient;

namespace {

using emutest::Limits;

TEST_F(Limits, ConnectionsBeyondTheCapAreToldTheServerIsFullAndRoomComesBackWhenOneCloses) {
    crateemu::ServerOptions o;
    o.max_connections = 3;
    start(o);
    std::vector<std::unique_ptr<RawClient>> open;
    for (int i = 0; i < 3; ++i) {
        open.push_back(std::make_unique<RawClient>(port()));
        ASSERT_EQ(open.back()->hello(), LTR_OK);
    }
    {
        RawClient over(port());
        EXPECT_EQ(over.hello(), LTR_ERROR_SERVER_FULL);
        EXPECT_TRUE(over.closed_by_server());
    }
    EXPECT_TRUE(logged("refused: 3 connections open already"));
    open.front()->close();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    bool served = false;
    while (!served && std::chrono::steady_clock::now() < deadline) {
        RawClient again(port());
        try {
            served = again.hello() == LTR_OK;
        } catch (const std::exception&) {
            std::this_thread::sleep_for(10ms); // the server has not seen the close yet
        }
    }
    EXPECT_TRUE(served);
    for (std::size_t i = 1; i < open.size(); ++i) {
        EXPECT_EQ(open[i]->open_crate(""), LTR_OK) << "those within the cap are served on";
    }
}

// Being told costs the server a socket per connection until its Hello; beyond a few waiting to
// be told, connections are closed unanswered, so a flood cannot take the descriptors.
TEST_F(Limits, OnlyAFewConnectionsBeyondTheCapWaitToBeToldTheRestAreClosedAtOnce) {
    crateemu::ServerOptions o;
    o.max_connections = 1;
    start(o);
    RawClient served(port());
    ASSERT_EQ(served.hello(), LTR_OK);
    std::vector<std::unique_ptr<RawClient>> waiting;
    for (int i = 0; i < 16; ++i) {
        waiting.push_back(std::make_unique<RawClient>(port()));
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (log_.count(": connected") < 17 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms); // every one accepted before the next comes
    }
    {
        RawClient flood(port());
        EXPECT_TRUE(flood.closed_by_server());
    }
    EXPECT_TRUE(logged("connections open already (closed unanswered, 16 others are being told)"));
    for (auto& w : waiting) {
        EXPECT_EQ(w->hello(), LTR_ERROR_SERVER_FULL);
    }
    EXPECT_EQ(served.open_crate(""), LTR_OK);
}

TEST_F(Limits, SilentConnectionsAndUnfinishedFramesAreClosedInTime) {
    crateemu::ServerOptions o;
    o.hello_timeout = 200ms;
    o.frame_timeout = 300ms;
    start(o);
    RawClient greeted(port());
    ASSERT_EQ(greeted.hello(), LTR_OK);
    {
        RawClient silent(port());
        EXPECT_TRUE(silent.closed_by_server());
    }
    EXPECT_TRUE(logged("(no Hello within 0.2 s)"));
    EXPECT_EQ(greeted.open_crate(""), LTR_OK) << "a greeted connection may stay idle";

    {
        RawClient half(port());
        ASSERT_EQ(half.hello(), LTR_OK);
        auto request = wire::encode({7, wire::GetCrates{}});
        request.resize(6);
        half.send_bytes(request);
        EXPECT_TRUE(half.closed_by_server());
    }
    EXPECT_TRUE(logged("(frame unfinished after 0.3 s, 6 bytes)"));

    {
        // A frame that arrives in pieces but completes in time is served; so is one that
        // begins in the same read as the end of the frame before it.
        RawClient slow(port());
        ASSERT_EQ(slow.hello(), LTR_OK);
        auto bytes = wire::encode({8, wire::OpenCrate{emutest::serial(""), 0}});
        const auto second = wire::encode({9, wire::GetCrates{}});
        std::vector<std::byte> first_part(bytes.begin(), bytes.begin() + 5);
        slow.send_bytes(first_part);
        std::this_thread::sleep_for(50ms);
        std::vector<std::byte> rest(bytes.begin() + 5, bytes.end());
        rest.insert(rest.end(), second.begin(), second.begin() + 3);
        slow.send_bytes(rest);
        EXPECT_EQ(slow.expect<wire::StatusReply>(8).status, LTR_OK);
        slow.send_bytes(std::vector<std::byte>(second.begin() + 3, second.end()));
        EXPECT_EQ(slow.expect<wire::CrateList>(9).serials.size(), 2u);
    }
}

TEST_F(Limits, AFrameLargerThanAnyRequestIsRefusedAtItsHeader) {
    start({});
    RawClient big(port());
    ASSERT_EQ(big.hello(), LTR_OK);
    // Payload length 200 KiB (little-endian), type 10 (OpenCrate), flags 0, request 1.
    const std::vector<std::byte> header = {std::byte{0x00}, std::byte{0x20}, std::byte{0x03},
                                           std::byte{0x00}, std::byte{10},   std::byte{0},
                                           std::byte{0},    std::byte{0},    std::byte{1},
                                           std::byte{0},    std::byte{0},    std::byte{0}};
    big.send_bytes(header);
    EXPECT_TRUE(big.closed_by_server());
    EXPECT_TRUE(logged("bad frame: oversized frame (204800-byte payload from a client)"));
    RawClient fine(port());
    EXPECT_EQ(fine.hello(), LTR_OK);
}

// Clients that start the fastest acquisition and then read nothing: their backlog stops at the
// output bound and they get an overflow, while a client that reads is served throughout.
TEST_F(Limits, ClientsThatStopReadingAreHeldAtTheBoundAndOthersAreServed) {
    start({});
    std::vector<std::unique_ptr<RawClient>> sleepers;
    const std::vector<std::pair<const char*, std::uint16_t>> modules = {
        {"EMU000001", 2}, {"EMU000001", 7}, {"EMU000002", 3}};
    for (const auto& [crate, slot] : modules) {
        sleepers.push_back(std::make_unique<RawClient>(port()));
        ASSERT_EQ(sleepers.back()->connect_ltr11(crate, slot), LTR_OK);
        ASSERT_EQ(sleepers.back()->request<wire::AdcReply>(emutest::adc(1, 37)).status, LTR_OK);
        ASSERT_EQ(sleepers.back()->request<wire::StatusReply>(wire::StartAcquisition{}).status,
                  LTR_OK);
    }
    RawClient reader(port());
    ASSERT_EQ(reader.hello(), LTR_OK);
    ASSERT_EQ(reader.open_crate("EMU000001"), LTR_OK);
    for (const auto& [crate, slot] : modules) {
        EXPECT_TRUE(logged(std::string("overflow on ") + crate + " slot " + std::to_string(slot)));
        EXPECT_EQ(reader.request<wire::ModuleList>(wire::GetModules{}).status, LTR_OK);
    }
    // What a sleeper finds when it wakes: contiguous data up to the overflow, then nothing
    // more; at most what the queue bound (a second of data, 3.2 MB here) and the sockets hold.
    for (auto& s : sleepers) {
        std::uint64_t words = 0;
        bool overflow = false;
        while (auto e = s->next(2s)) {
            if (std::holds_alternative<wire::Overflow>(e->message)) {
                overflow = true;
                break;
            }
            ASSERT_TRUE(std::holds_alternative<wire::Data>(e->message));
            const auto& d = std::get<wire::Data>(e->message);
            ASSERT_EQ(d.first_word, words);
            words += d.words.size();
        }
        EXPECT_TRUE(overflow);
        EXPECT_LT(words * wire::kDataWordSize, 64u << 20);
    }
}

} // namespace
