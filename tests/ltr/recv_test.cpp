// The LTR11 data path: buffering across calls, sequence checks, overflow, loss of the
// connection, and a close racing a receive.
#include <chrono>
#include <condition_variable>
#include <thread>

#include "client_fixture.h"

using namespace testsrv;
using namespace std::chrono_literals;

namespace {

// A one-shot signal between the test and its server thread.
class Gate {
public:
    // The flag is set under the mutex and stays set, so a wait that starts after open returns at
    // once and no signal is missed.
    void open() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    // False means the limit passed with the gate still shut. The predicate is checked before the
    // first sleep and after each wake-up, so neither an early open nor a spurious wake-up gives a
    // wrong answer.
    bool wait(std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, limit, [&] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

class Recv : public ClientTest {
protected:
    // Takes the module through open, configuration and start, so the server script has to answer
    // all three before it sends data. A failed ASSERT here leaves only this helper: the test body
    // runs on, already marked as failed.
    void open_module(std::uint16_t port) {
        LTR11_Init(&m_);
        ASSERT_EQ(LTR11_Open(&m_, kLoopback, port, "CRATE-A", 2), LTR_OK);
        ASSERT_EQ(LTR11_SetADC(&m_), LTR_OK);
        ASSERT_EQ(LTR11_Start(&m_), LTR_OK);
    }
    // Closes whatever the test left open; the result is ignored because some tests have closed the
    // module already or never got it open. The test's ScriptServer, a local of its body, is gone
    // by now. The base comes last, so the log sink is still in place during the close.
    void TearDown() override {
        LTR11_Close(&m_);
        ClientTest::TearDown();
    }
    Ltr11Record m_{};
};

TEST_F(Recv, PartialFrameStaysBufferedAndNothingIsWrittenPastSize) {
    ScriptServer server([](Peer& peer) {
        if (!open_and_start(peer)) {
            return;
        }
        // Frame 0 carries words 0 to 9 and frame 1 words 10 to 14, fifteen in all, which the
        // receives below take as 4, 8 and 3.
        peer.send(0, data_frame(0, 0, 10));
        peer.send(0, data_frame(1, 10, 5));
        peer.closed_by_client();
    });
    open_module(server.port());
    uint32_t data[8];
    uint32_t marks[8];
    // A filler that no word or mark of this stream equals, so a write past the requested size
    // would show.
    std::fill(std::begin(data), std::end(data), 0xDEADu);
    std::fill(std::begin(marks), std::end(marks), 0xDEADu);
    ASSERT_EQ(LTR_Recv(&m_.Connection, data, marks, 4, 2000), 4);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(data[i], i);
        EXPECT_EQ(marks[i], 0x10000u + i);
    }
    EXPECT_EQ(data[4], 0xDEADu);
    EXPECT_EQ(marks[4], 0xDEADu);
    // The rest of the first frame and the whole second one, across the frame boundary.
    ASSERT_EQ(LTR_Recv(&m_.Connection, data, nullptr, 8, 2000), 8);
    // Words 4 to 11: the six left of the first frame, then two of the second.
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(data[i], 4 + i);
    }
    // A size of zero returns zero and uses up nothing: the next receive still begins at word 12.
    EXPECT_EQ(LTR_Recv(&m_.Connection, data, marks, 0, 2000), 0);
    // Fewer words than asked when the timeout comes.
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(LTR_Recv(&m_.Connection, data, marks, 8, 300), 3);
    // The call must have waited for the missing five words; 250 ms leaves some slack below the 300
    // ms asked for.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 250ms);
    EXPECT_EQ(data[0], 12u);
    EXPECT_EQ(data[2], 14u);
    // A timeout with no words at all is a plain zero, not an error.
    EXPECT_EQ(LTR_Recv(&m_.Connection, data, marks, 8, 100), 0);
}

TEST_F(Recv, ZeroTimeoutTakesWordsThatArrivedAfterTheStreamWasCaughtUp) {
    // The first receive empties the socket, after which the library waits before it reads; a
    // receive that may not wait must still find what has arrived since.
    Gate taken;
    // Both gates are declared before the server, whose script refers to them, so they are
    // destroyed after it.
    Gate sent;
    ScriptServer server([&](Peer& peer) {
        if (!open_and_start(peer)) {
            return;
        }
        peer.send(0, data_frame(0, 0, 4));
        // Holds the second frame back until the first receive is over; otherwise that receive
        // could take all eight words and leave nothing for the zero timeout.
        taken.wait();
        peer.send(0, data_frame(1, 4, 4));
        sent.open();
        peer.closed_by_client();
    });
    open_module(server.port());
    uint32_t data[8];
    uint32_t marks[8];
    // Asks for more than was sent, so the call runs into its timeout with the stream fully read.
    ASSERT_EQ(LTR_Recv(&m_.Connection, data, marks, 8, 300), 4);
    taken.open();
    ASSERT_TRUE(sent.wait());
    // Loopback has handed the bytes over by the time send() returns.
    ASSERT_EQ(LTR_Recv(&m_.Connection, data, marks, 8, 0), 4);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(data[i], 4 + i);
        EXPECT_EQ(marks[i], 0x10000u + 4 + i);
    }
}

TEST_F(Recv, LargeFramesReadInSmallPiecesStayInOrder) {
    // Frames near the size limit, read a little at a time: the receive buffer is compacted
    // many times while a frame is only partly handed out.
    constexpr std::uint32_t kWords = 30000;
    // 24 frames of 30000 words are 720000 words. Reads of 777 do not divide a frame evenly (38
    // reads leave 474 words), so the reads drift across the frame boundaries.
    constexpr std::uint32_t kFrames = 24;
    ScriptServer server([](Peer& peer) {
        if (!open_and_start(peer)) {
            return;
        }
        for (std::uint32_t f = 0; f < kFrames; ++f) {
            peer.send(0, data_frame(f, std::uint64_t{f} * kWords, kWords));
        }
        peer.closed_by_client(10s);
    });
    open_module(server.port());
    std::vector<uint32_t> data(777);
    std::vector<uint32_t> marks(777);
    std::uint32_t next = 0;
    // Counts words, not calls, since a receive may return fewer than the 777 asked for. The
    // ASSERT_GT ends the test on a timeout or an error, so a stalled stream cannot keep the loop
    // going.
    while (next < kFrames * kWords) {
        const int32_t n = LTR_Recv(&m_.Connection, data.data(), marks.data(), 777, 3000);
        ASSERT_GT(n, 0) << LTR_GetErrorString(n) << " after " << next;
        for (int32_t i = 0; i < n; ++i, ++next) {
            ASSERT_EQ(data[i], next);
            ASSERT_EQ(marks[i], 0x10000u + next);
        }
    }
    EXPECT_EQ(LTR_Recv(&m_.Connection, data.data(), marks.data(), 777, 100), 0);
}

TEST_F(Recv, RequestDuringAcquisitionKeepsThePartFrameAndReportsTheFramesItMissed) {
    ScriptServer server([](Peer& peer) {
        if (!open_and_start(peer)) {
            return;
        }
        peer.send(0, data_frame(0, 0, 10));
        // The request the client sends from its second LTR11_SetADC; its id is kept so that the
        // reply can be matched after the data frames.
        auto adc = peer.read();
        if (!adc) {
            return;
        }
        // Enough data before the reply that the client's buffer is compacted meanwhile.
        for (std::uint32_t f = 1; f <= 8; ++f) {
            // Numbered without a gap, frame 1 from word 10 and frame 2 from word 30010, so the
            // sequence error at the end comes from what the client skipped and not from the
            // stream.
            peer.send(0, data_frame(f, 10 + (f - 1) * 30000ull, 30000));
        }
        peer.send(adc->request_id, wire::AdcReply{0, 1.0});
        peer.closed_by_client(10s);
    });
    open_module(server.port());
    uint32_t data[16];
    ASSERT_EQ(LTR_Recv(&m_.Connection, data, nullptr, 4, 2000), 4);
    ASSERT_EQ(LTR11_SetADC(&m_), LTR_OK);
    // The first frame had ten words and four were taken; the other six must survive the request in
    // between and come out before any error.
    ASSERT_EQ(LTR_Recv(&m_.Connection, data, nullptr, 16, 2000), 6);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(data[i], 4 + i);
    }
    // The frames that came while the client waited for its reply were not handed out.
    EXPECT_EQ(LTR_Recv(&m_.Connection, data, nullptr, 16, 2000), LTR_ERROR_DATA_SEQUENCE);
}

// Streams that break: each case sends frames after the start and names the status the
// receive must report once the good words before the fault have been handed out.
struct Fault {
    // Also becomes the suffix of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    // Runs on the server's side once the acquisition has started. Its good words must count up
    // from 0, because the test compares each word with its position.
    std::function<void(Peer&)> send;
    std::int32_t good_words;
    std::int32_t status;
};

// GoogleTest finds this by argument lookup and shows the case's name instead of dumping the bytes
// of the struct.
void PrintTo(const Fault& c, std::ostream* os) {
    *os << c.name;
}

class StreamFault : public Recv, public ::testing::WithParamInterface<Fault> {};

TEST_P(StreamFault, GoodWordsFirstThenTheStatus) {
    const Fault& f = GetParam();
    ScriptServer server([&](Peer& peer) {
        if (!open_and_start(peer)) {
            return;
        }
        f.send(peer);
        peer.closed_by_client();
    });
    open_module(server.port());
    uint32_t data[64];
    uint32_t marks[64];
    int32_t got = 0;
    int32_t status = 0;
    // Good words and the fault may come from separate calls, so it receives until a negative
    // status. In SequenceGap, got reaches 6 and a later call gives the error. Ten rounds bound the
    // loop if no error ever comes.
    for (int i = 0; i < 10 && status >= 0; ++i) {
        // Appends behind the words already received and offers only the room that is left.
        status = LTR_Recv(&m_.Connection, data + got, marks + got, 64 - got, 1000);
        if (status > 0) {
            for (int32_t k = 0; k < status; ++k) {
                EXPECT_EQ(data[got + k], static_cast<uint32_t>(got + k));
            }
            got += status;
        }
    }
    EXPECT_EQ(got, f.good_words);
    EXPECT_EQ(status, f.status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamFault,
    ::testing::Values(Fault{"SequenceGap",
                            [](Peer& p) {
                                p.send(0, data_frame(0, 0, 6));
                                // First word 12 is right for a stream whose frame 1 held six
                                // words, so the missing frame is the only thing wrong.
                                p.send(0, data_frame(2, 12, 6));
                            },
                            6, LTR_ERROR_DATA_SEQUENCE},
                      Fault{"RepeatedFrame",
                            [](Peer& p) {
                                p.send(0, data_frame(0, 0, 6));
                                p.send(0, data_frame(0, 0, 6));
                            },
                            6, LTR_ERROR_DATA_SEQUENCE},
                      Fault{"FirstWordSkips",
                            [](Peer& p) {
                                p.send(0, data_frame(0, 0, 6));
                                // Here the frame number is the expected one, but the words start
                                // at 7 where 6 should follow, so checking frame numbers alone
                                // would not catch it.
                                p.send(0, data_frame(1, 7, 6));
                            },
                            6, LTR_ERROR_DATA_SEQUENCE},
                      Fault{"OverflowAfterWords",
                            [](Peer& p) {
                                p.send(0, data_frame(0, 0, 5));
                                p.send(0, wire::Overflow{LTR_ERROR_OVERFLOW, 5});
                            },
                            5, LTR_ERROR_OVERFLOW},
                      Fault{"ConnectionDrop",
                            [](Peer& p) {
                                p.send(0, data_frame(0, 0, 7));
                                // The words sent before the close must still be handed out; the
                                // loss is reported only after them.
                                p.close();
                            },
                            7, LTR_ERROR_CONNECTION_LOST},
                      Fault{"GarbageFrame",
                            [](Peer& p) {
                                p.send(0, data_frame(0, 0, 3));
                                std::vector<std::byte> junk(wire::kHeaderSize, std::byte{0xFF});
                                p.send_bytes(junk);
                            },
                            3, LTR_ERROR_PROTOCOL},
                      Fault{"DataCountDisagreesWithLength",
                            [](Peer& p) {
                                p.send(0, data_frame(0, 0, 3));
                                // Encoded as a proper frame first and then altered in one byte, so
                                // the count is its only fault.
                                auto bad = wire::encode({0, data_frame(1, 3, 2)});
                                bad[wire::kHeaderSize + 12] = std::byte{9}; // count 9, bytes for 2
                                p.send_bytes(bad);
                            },
                            3, LTR_ERROR_PROTOCOL},
                      Fault{"UnsolicitedReplyType",
                            [](Peer& p) {
                                p.send(0, data_frame(0, 0, 4));
                                // A well-formed message, but one the client has not asked for
                                // while it is streaming.
                                p.send(0, wire::CrateList{});
                            },
                            4, LTR_ERROR_PROTOCOL}),
    [](const auto& info) { return std::string(info.param.name); });

// Four of ten words are taken before the stop. The six still buffered and the ten that arrive
// ahead of the stop's reply must all disappear, and the next start must begin a fresh count.
TEST_F(Recv, StopDrainsDataAndDropsBufferedWords) {
    ScriptServer server([](Peer& peer) {
        if (!open_and_start(peer)) {
            return;
        }
        peer.send(0, data_frame(0, 0, 10));
        auto stop = peer.read();
        if (!stop || !std::holds_alternative<wire::StopAcquisition>(stop->message)) {
            return;
        }
        // Frames already on their way when the stop arrived, then the stop's reply.
        peer.send(0, data_frame(1, 10, 10));
        peer.send(stop->request_id, wire::StatusReply{0});
        auto start = peer.read();
        if (start) {
            peer.send(start->request_id, wire::StatusReply{0});
            // Frame and word numbers restart at 0, while the values start at 1000, so a word left
            // over from the first acquisition (4 to 19) could not be mistaken for a new one.
            peer.send(0, data_frame(0, 0, 3, 1000));
        }
        peer.closed_by_client();
    });
    open_module(server.port());
    uint32_t data[16];
    ASSERT_EQ(LTR_Recv(&m_.Connection, data, nullptr, 4, 2000), 4);
    ASSERT_EQ(LTR11_Stop(&m_), LTR_OK);
    ASSERT_EQ(LTR11_Start(&m_), LTR_OK);
    // Only the new acquisition's words, numbered from zero again.
    ASSERT_EQ(LTR_Recv(&m_.Connection, data, nullptr, 16, 500), 3);
    EXPECT_EQ(data[0], 1000u);
    EXPECT_EQ(data[2], 1002u);
}

TEST_F(Recv, RefusedSecondStartLeavesTheRunningStreamAlone) {
    ScriptServer server([](Peer& peer) {
        if (!open_and_start(peer)) {
            return;
        }
        peer.send(0, data_frame(0, 0, 10));
        auto again = peer.read();
        if (!again || !std::holds_alternative<wire::StartAcquisition>(again->message)) {
            return;
        }
        // The refusal comes between frame 0 and frame 1 of the same acquisition, so a client that
        // reset its counters on sending the start would take frame 1 for a gap.
        peer.send(again->request_id, wire::StatusReply{LTR_ERROR_ALREADY_RUNNING});
        peer.send(0, data_frame(1, 10, 5));
        peer.closed_by_client();
    });
    open_module(server.port());
    uint32_t data[16];
    ASSERT_EQ(LTR_Recv(&m_.Connection, data, nullptr, 4, 2000), 4);
    EXPECT_EQ(LTR11_Start(&m_), LTR_ERROR_ALREADY_RUNNING);
    // The acquisition goes on: the words buffered before the refusal and the next frame follow
    // in order, and no frame counts as lost.
    ASSERT_EQ(LTR_Recv(&m_.Connection, data, nullptr, 11, 2000), 11);
    for (uint32_t i = 0; i < 11; ++i) {
        EXPECT_EQ(data[i], 4 + i);
    }
    EXPECT_EQ(LTR_Recv(&m_.Connection, data, nullptr, 16, 200), 0);
}

TEST_F(Recv, RefusedStopIsReportedAndLogged) {
    ScriptServer server([](Peer& peer) {
        if (!open_and_start(peer)) {
            return;
        }
        auto stop = peer.read();
        if (stop && std::holds_alternative<wire::StopAcquisition>(stop->message)) {
            peer.send(stop->request_id, wire::StatusReply{LTR_ERROR_NOT_RUNNING});
        }
        peer.closed_by_client();
    });
    open_module(server.port());
    // The server's own status comes back unchanged, and the log line names the call and the
    // server's address.
    EXPECT_EQ(LTR11_Stop(&m_), LTR_ERROR_NOT_RUNNING);
    EXPECT_NE(logged().find("LTR11_Stop 127.0.0.1:"), std::string::npos) << logged();
}

TEST_F(Recv, CloseFromAnotherThreadEndsAWaitingReceive) {
    Gate received;
    ScriptServer server([&](Peer& peer) {
        if (!open_and_start(peer)) {
            return;
        }
        peer.send(0, data_frame(0, 0, 2));
        peer.closed_by_client(10s);
    });
    open_module(server.port());
    // Starts at a value that neither accepted status has, so a receiver that never stored its
    // result would fail the check.
    std::atomic<int32_t> result{1};
    std::thread receiver([&] {
        uint32_t data[100];
        uint32_t marks[100];
        // Takes exactly the two words the server sends, so that the next receive has nothing to
        // return and must wait.
        int32_t first = LTR_Recv(&m_.Connection, data, marks, 2, 5000);
        if (first == 2) {
            received.open();
        }
        result.store(LTR_Recv(&m_.Connection, data, marks, 100, 8000));
    });
    ASSERT_TRUE(received.wait());
    // The gate opens before the second receive begins; the pause gives the receiver time to get
    // into its wait.
    std::this_thread::sleep_for(100ms);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(LTR11_Close(&m_), LTR_OK);
    receiver.join();
    // Well below the 8 seconds the receive was allowed, so it was the close that ended it and not
    // the timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
    const int32_t r = result.load();
    // Either status will do, because the pause does not guarantee that the receiver is already
    // inside the second call when the close comes.
    EXPECT_TRUE(r == LTR_ERROR_CONNECTION_LOST || r == LTR_ERROR_INVALID_HANDLE) << r;
}

TEST_F(Recv, DataBeforeAnyStartIsAProtocolError) {
    ScriptServer server([](Peer& peer) {
        // Hello and open are answered step by step here, since open_and_start would go on to the
        // start that this case must leave out.
        if (!answer_hello(peer)) {
            return;
        }
        auto open = peer.read();
        peer.send(open->request_id, wire::ModuleOpened{});
        peer.send(0, data_frame(0, 0, 4));
        peer.closed_by_client();
    });
    LTR11_Init(&m_);
    ASSERT_EQ(LTR11_Open(&m_, kLoopback, server.port(), "CRATE-A", 2), LTR_OK);
    uint32_t data[4];
    EXPECT_EQ(LTR_Recv(&m_.Connection, data, nullptr, 4, 1000), LTR_ERROR_PROTOCOL);
}

TEST_F(Recv, SetAdcFillsTheRateOnlyWhenAccepted) {
    ScriptServer server([](Peer& peer) {
        if (!answer_hello(peer)) {
            return;
        }
        auto open = peer.read();
        peer.send(open->request_id, wire::ModuleOpened{});
        // Serves each configuration request in turn and picks the reply by the divider, until no
        // further request can be read.
        while (auto r = peer.read()) {
            if (auto* adc = std::get_if<wire::SetAdc>(&r->message)) {
                // The first reply also checks that the record's fields reach the server unchanged;
                // a mismatch falls through to a reply the client rejects.
                if (adc->divider == 74 && adc->prescaler == 64 && adc->channel_count == 1 &&
                    adc->channel_table[0] == 0x20) {
                    peer.send(r->request_id, wire::AdcReply{0, 3.125});
                } else if (adc->divider == 1) {
                    // The refusal carries a rate too, 99.0, which must not find its way into the
                    // record.
                    peer.send(r->request_id, wire::AdcReply{LTR11_ERROR_RATE_TOO_HIGH, 99.0});
                } else {
                    // Accepted, but with a rate no module can have: refused by the client.
                    peer.send(r->request_id,
                              wire::AdcReply{0, std::numeric_limits<double>::quiet_NaN()});
                }
            }
        }
    });
    LTR11_Init(&m_);
    ASSERT_EQ(LTR11_Open(&m_, kLoopback, server.port(), "CRATE-A", 2), LTR_OK);
    int32_t size = 0;
    // The module is open but not yet configured, and processing must say so.
    EXPECT_EQ(LTR11_ProcessData(&m_, nullptr, nullptr, &size, 1, 1), LTR_ERROR_NOT_CONFIGURED);
    m_.ChannelCount = 1;
    m_.ChannelTable[0] = 0x20;
    m_.Divider = 74;
    m_.Prescaler = 64;
    ASSERT_EQ(LTR11_SetADC(&m_), LTR_OK);
    EXPECT_DOUBLE_EQ(m_.ChannelRate, 3.125);
    m_.Divider = 1;
    EXPECT_EQ(LTR11_SetADC(&m_), LTR11_ERROR_RATE_TOO_HIGH);
    EXPECT_DOUBLE_EQ(m_.ChannelRate, 3.125);
    // Matches neither named branch, so the server accepts it with NaN. The client turns that into
    // a protocol error and the record keeps 3.125 from the last accepted configuration.
    m_.Divider = 5;
    EXPECT_EQ(LTR11_SetADC(&m_), LTR_ERROR_PROTOCOL);
    EXPECT_DOUBLE_EQ(m_.ChannelRate, 3.125);
}

TEST_F(Recv, CalibrationThatWouldTrapIsRefusedAtOpen) {
    ScriptServer server([](Peer& peer) {
        if (!answer_hello(peer)) {
            return;
        }
        auto open = peer.read();
        wire::ModuleOpened reply;
        // One bad coefficient in an otherwise default reply is enough to refuse the module.
        reply.calibration[2].gain = std::numeric_limits<double>::infinity();
        peer.send(open->request_id, reply);
        peer.closed_by_client();
    });
    LTR11_Init(&m_);
    EXPECT_EQ(LTR11_Open(&m_, kLoopback, server.port(), "CRATE-A", 2), LTR_ERROR_PROTOCOL);
    // A refused open must not leave a usable module behind: the start fails on the handle.
    EXPECT_EQ(LTR11_Start(&m_), LTR_ERROR_INVALID_HANDLE);
}

} // namespace
