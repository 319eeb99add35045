// The control port against the running server: each command's effect as a data client sees
// it, the replies to bad input, and the control connection living through a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <thread>

#include "control_client.h"
#include "crateemu/server.h"
#include "log_recorder.h"
#include "raw_client.h"

using namespace std::chrono_literals;
using emutest::collect;
using emutest::Collected;
using emutest::ControlClient;
using emutest::RawClient;

namespace {

// 1 s pulses and an ADC at 3125 words/s: 3125 words from one pulse to the next.
constexpr const char* kScenario = R"({
  "crates": [
    { "serial": "EMU000001",
      "slots": { "1": "LTR021", "2": "LTR11", "7": "LTR11", "9": 4660 },
      "sync_input": { "period_s": 1.0, "duty": 0.5 } },
    { "serial": "EMU000002", "slots": { "3": "LTR11" } }
  ]
})";
constexpr std::size_t kWordsPerPulse = 3125;

class Control : public ::testing::Test {
protected:
    void start(double speed, std::chrono::milliseconds idle_timeout = 300s) {
        crateemu::ServerOptions o;
        o.speed = speed;
        o.control = true;
        o.control_idle_timeout = idle_timeout;
        o.log = log_.sink();
        server_ = std::make_unique<crateemu::Server>(crateemu::parse_scenario(kScenario, "t"), o);
        server_->start();
        control_ = std::make_unique<ControlClient>(server_->control_port());
    }
    std::string ask(const std::string& command) { return control_->ask(command); }
    bool logged(const std::string& fragment) const { return log_.logged(fragment); }
    // A running acquisition at 3125 words/s on `slot` of `crate`.
    std::unique_ptr<RawClient> acquire(const std::string& crate, std::uint16_t slot) {
        auto c = std::make_unique<RawClient>(server_->port());
        EXPECT_EQ(c->connect_ltr11(crate, slot), LTR_OK);
        EXPECT_EQ(c->request<wire::AdcReply>(emutest::adc(64, 74)).status, LTR_OK);
        EXPECT_EQ(c->request<wire::StatusReply>(wire::StartAcquisition{}).status, LTR_OK);
        return c;
    }

    emutest::LogRecorder log_;
    std::unique_ptr<crateemu::Server> server_;
    std::unique_ptr<ControlClient> control_;
};

// Word indices at which START steps, and the words between successive steps.
std::vector<std::size_t> start_intervals(const Collected& got) {
    std::vector<std::size_t> steps;
    for (std::size_t i = 1; i < got.marks.size(); ++i) {
        if ((got.marks[i] >> 16) != (got.marks[i - 1] >> 16)) {
            steps.push_back(i);
        }
    }
    std::vector<std::size_t> intervals;
    for (std::size_t i = 1; i < steps.size(); ++i) {
        intervals.push_back(steps[i] - steps[i - 1]);
    }
    return intervals;
}

TEST_F(Control, DroppedPulsesPartMinAndMaxByThePredictedCount) {
    start(0.0);
    emutest::set_sync_type(server_->port(), "EMU000001", LTR021_SYNC_START_UP);
    auto data = acquire("EMU000001", 2);
    Collected got;
    collect(*data, 3 * kWordsPerPulse, got);
    const std::string reply = ask("drop-pulses EMU000001 2");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(reply, m, std::regex(R"(^ok EMU000001: pulses (\d+)\.\.(\d+) )")))
        << reply;
    const std::size_t first = std::stoul(m[1]);
    const std::size_t last = std::stoul(m[2]);
    ASSERT_EQ(last, first + 1);
    // Past the withheld pulses by a few more.
    collect(*data, (last + 4) * kWordsPerPulse, got);
    const auto intervals = start_intervals(got);
    ASSERT_GE(intervals.size(), last);
    std::size_t longer = 0;
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        if (intervals[i] != kWordsPerPulse) {
            ++longer;
            // Pulse n rises at n s, word k is sampled at k / 3125 s: the step before the gap
            // is pulse first - 1's.
            EXPECT_EQ(intervals[i], 3 * kWordsPerPulse) << "interval " << i;
        }
    }
    EXPECT_EQ(longer, 1u);
    EXPECT_EQ(*std::min_element(intervals.begin(), intervals.end()), kWordsPerPulse);
    EXPECT_EQ(*std::max_element(intervals.begin(), intervals.end()), 3 * kWordsPerPulse);
    // The START counter has counted the pulses that came and no others.
    const std::size_t words = got.marks.size();
    const std::size_t pulses_until_end = (words - 1) / kWordsPerPulse; // pulse n at word n x 3125
    EXPECT_EQ(got.marks.back() >> 16, pulses_until_end - 2);
    EXPECT_TRUE(logged("fault: EMU000001: pulses " + m[1].str() + ".." + m[2].str()));
}

// START steps (word indices) at or after word `from`.
std::vector<std::size_t> start_steps_from(const Collected& got, std::size_t from) {
    std::vector<std::size_t> steps;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < got.marks.size(); ++i) {
        if ((got.marks[i] >> 16) != (got.marks[i - 1] >> 16)) {
            steps.push_back(i);
        }
    }
    return steps;
}

// The crate time a reply gives ("... from 12.345 s of crate time ..."), as a word index at
// 3125 words/s, rounded up.
std::size_t word_of_reply(const std::string& reply) {
    std::smatch m;
    if (!std::regex_search(reply, m, std::regex(R"(from (\d+\.\d+) s of crate time)"))) {
        ADD_FAILURE() << reply;
        return 0;
    }
    return static_cast<std::size_t>(std::ceil(std::stod(m[1]) * 3125.0));
}

TEST_F(Control, SyncInputChangesThePeriodFromNowOn) {
    start(0.0);
    emutest::set_sync_type(server_->port(), "EMU000001", LTR021_SYNC_START_UP);
    auto data = acquire("EMU000001", 2);
    Collected got;
    collect(*data, 3 * kWordsPerPulse, got);
    const std::string reply = ask("sync-input EMU000001 period=0.256 duty=0.25");
    EXPECT_EQ(reply.rfind("ok EMU000001 sync input from ", 0), 0u) << reply;
    EXPECT_NE(reply.find(" s of crate time: period 0.256 s, duty 0.25, jitter 0 s, drop_every 0"),
              std::string::npos)
        << reply;
    const std::size_t from = word_of_reply(reply);
    collect(*data, from + 20 * 800, got);
    // 0.256 s x 15 MHz / 4800 ticks a word = 800 words from one pulse to the next; pulse n of
    // the new input rises at n x 0.256 s.
    const auto steps = start_steps_from(got, from);
    ASSERT_GE(steps.size(), 19u);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i] % 800, 0u) << steps[i];
        if (i > 0) {
            EXPECT_EQ(steps[i] - steps[i - 1], 800u) << i;
        }
    }
    // Every 3rd pulse missing from then on: only pulses 3n + 1 and 3n + 2 step START.
    const std::string again = ask("sync-input EMU000001 drop_every=3");
    const std::size_t later = word_of_reply(again);
    collect(*data, later + 30 * 800, got);
    const auto thinned = start_steps_from(got, later);
    ASSERT_GE(thinned.size(), 18u);
    for (const std::size_t step : thinned) {
        EXPECT_EQ(step % 800, 0u);
        EXPECT_NE((step / 800) % 3, 0u) << "pulse " << step / 800 << " should not come";
    }
}

// START steps' intervals from word `from` on, the one the change falls in left out.
std::vector<std::size_t> intervals_after(const Collected& got, std::size_t from) {
    const auto steps = start_steps_from(got, from);
    std::vector<std::size_t> out;
    for (std::size_t i = 1; i < steps.size(); ++i) {
        out.push_back(steps[i] - steps[i - 1]);
    }
    return out;
}

TEST_F(Control, ClockCommandsChangeTheCountsFromTheirCrateTimeOn) {
    start(0.0);
    emutest::set_sync_type(server_->port(), "EMU000001", LTR021_SYNC_START_UP);
    auto data = acquire("EMU000001", 2);
    Collected got;
    collect(*data, 3 * kWordsPerPulse, got);
    // Each step: the command, what its reply must hold, and the count it makes from then on
    // (3125 words a second on a clock 320 ppm fast are exactly 3126).
    struct Step {
        const char* command;
        const char* reply;
        std::size_t count;
    };
    const Step steps[] = {
        {"clock EMU000001 2 ppm=320",
         "ok EMU000001 slot 2 clock from @ s of crate time: +320.000 ppm, drift +0.000 ppm/h",
         3126},
        // The sync source as fast: the ratio is one again.
        {"sync-input EMU000001 ppm=320", ", clock +320.000 ppm, drift +0.000 ppm/h", 3125},
        {"", "", 3126}, // INT. START on the crate's ideal clock
        {"crate-clock EMU000001 ppm=320",
         "ok EMU000001 crate clock from @ s of crate time: +320.000 ppm, drift +0.000 ppm/h", 3125},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.command);
        std::size_t from = 0;
        if (*st.command == '\0') {
            emutest::set_sync_type(server_->port(), "EMU000001", LTR021_SYNC_INT_START);
            from = got.words.size() + 400 * kWordsPerPulse; // past what the socket holds
        } else {
            const std::string reply = ask(st.command);
            std::string want = st.reply;
            if (const auto at = want.find('@'); at != std::string::npos) {
                EXPECT_EQ(reply.rfind(want.substr(0, at), 0), 0u) << reply;
                want = want.substr(at + 1);
            }
            EXPECT_NE(reply.find(want), std::string::npos) << reply;
            from = word_of_reply(reply);
        }
        collect(*data, from + 6 * st.count, got);
        const auto intervals = intervals_after(got, from);
        ASSERT_GE(intervals.size(), 4u);
        for (const std::size_t n : intervals) {
            EXPECT_EQ(n, st.count);
        }
    }
    EXPECT_TRUE(logged("change: EMU000001 slot 2 clock from "));
    EXPECT_TRUE(logged("change: EMU000001 crate clock from "));
}

TEST_F(Control, LoseWordsTakesConversionsFromOneModuleOnce) {
    start(0.0);
    emutest::set_sync_type(server_->port(), "EMU000001", LTR021_SYNC_START_UP);
    auto losing = acquire("EMU000001", 2);
    auto other = acquire("EMU000001", 7);
    Collected got, other_got;
    collect(*losing, 3 * kWordsPerPulse, got);
    collect(*other, 3 * kWordsPerPulse, other_got);
    const std::string reply = ask("lose-words EMU000001 2 1000");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        reply, m,
        std::regex(
            R"(ok EMU000001 slot 2: the next 1000 conversions do not happen \(from word (\d+), \d+\.\d{3} s of crate time\))")))
        << reply;
    const std::size_t from = std::stoul(m[1]);
    collect(*losing, from + 5 * kWordsPerPulse, got);
    collect(*other, from + 5 * kWordsPerPulse, other_got);
    // The stream stays whole (collect checks every frame's first word); the interval the loss
    // falls in is that many words short, or, when a pulse came during the lost conversions, the
    // two around it are between them. The rest are as before.
    const auto words_short = [](const Collected& c) {
        const auto intervals = start_intervals(c);
        std::vector<std::size_t> odd;
        for (std::size_t i = 0; i < intervals.size(); ++i) {
            if (intervals[i] != kWordsPerPulse) {
                odd.push_back(i);
            }
        }
        EXPECT_TRUE(odd.size() <= 1 || (odd.size() == 2 && odd[1] == odd[0] + 1)) << odd.size();
        std::size_t short_by = 0;
        for (const std::size_t i : odd) {
            short_by += kWordsPerPulse - intervals[i];
        }
        return short_by;
    };
    EXPECT_EQ(words_short(got), 1000u);
    EXPECT_EQ(words_short(other_got), 0u) << "the other module lost words";
    EXPECT_TRUE(logged("fault: EMU000001 slot 2: the next 1000 conversions do not happen"));
    // In-process, the same fault: slot 7 loses 500 words once.
    EXPECT_TRUE(server_->lose_words({"EMU000001", 7}, 500));
    EXPECT_FALSE(server_->lose_words({"EMU000001", 9}, 500));
    collect(*other, other_got.words.size() + 400 * kWordsPerPulse, other_got); // past the socket
    EXPECT_EQ(words_short(other_got), 500u);
    // A module that is not acquiring has nothing to lose.
    auto idle = std::make_unique<RawClient>(server_->port());
    ASSERT_EQ(idle->connect_ltr11("EMU000002", 3), LTR_OK);
    EXPECT_EQ(ask("lose-words EMU000002 3 5"), "error: EMU000002 slot 3 is not acquiring");
}

TEST_F(Control, StallHoldsOneModuleThenDeliversEverything) {
    start(1.0);
    auto held = acquire("EMU000001", 2);
    auto other = acquire("EMU000001", 7);
    Collected held_got;
    Collected other_got;
    collect(*held, 200, held_got);
    collect(*other, 200, other_got);
    EXPECT_EQ(ask("stall EMU000001 2 2"), "ok data stalled for 2000 ms on EMU000001 slot 2");
    // Frames made before the stall may still be on their way.
    while (auto e = held->next(150ms)) {
        ASSERT_TRUE(std::holds_alternative<wire::Data>(e->message));
        const auto& d = std::get<wire::Data>(e->message);
        ASSERT_EQ(d.first_word, held_got.words.size());
        held_got.words.insert(held_got.words.end(), d.words.begin(), d.words.end());
        held_got.marks.insert(held_got.marks.end(), d.marks.begin(), d.marks.end());
        ++held_got.frames;
    }
    const std::size_t held_at_stall = held_got.words.size();
    // The other module goes on meanwhile (a fifth of a second of its data).
    collect(*other, other_got.words.size() + 600, other_got);
    EXPECT_FALSE(held->next(0ms).has_value()) << "data during the stall";
    // After it: every word, none lost, no overflow.
    collect(*held, held_at_stall + 3125, held_got);
    EXPECT_TRUE(logged("data stalled for 2000 ms on EMU000001 slot 2"));
}

TEST_F(Control, DropConnectionsOfEveryCrateOfOneCrateOrOfOneModule) {
    start(1.0);
    RawClient crate(server_->port());
    ASSERT_EQ(crate.hello(), LTR_OK);
    ASSERT_EQ(crate.open_crate("EMU000001"), LTR_OK);
    RawClient a2(server_->port());
    ASSERT_EQ(a2.connect_ltr11("EMU000001", 2), LTR_OK);
    RawClient a7(server_->port());
    ASSERT_EQ(a7.connect_ltr11("EMU000001", 7), LTR_OK);
    RawClient b3(server_->port());
    ASSERT_EQ(b3.connect_ltr11("EMU000002", 3), LTR_OK);

    EXPECT_EQ(ask("drop-connections EMU000001 7"),
              "ok dropping 1 data connection(s) of EMU000001 slot 7");
    EXPECT_TRUE(a7.closed_by_server());
    EXPECT_EQ(a2.request<wire::AdcReply>(emutest::adc(64, 74)).status, LTR_OK);
    EXPECT_EQ(ask("drop-connections EMU000002"), "ok dropping 1 data connection(s) of EMU000002");
    EXPECT_TRUE(b3.closed_by_server());
    EXPECT_EQ(a2.request<wire::AdcReply>(emutest::adc(64, 74)).status, LTR_OK);
    EXPECT_EQ(ask("drop-connections"), "ok dropping 1 data connection(s)");
    EXPECT_TRUE(a2.closed_by_server());
    EXPECT_EQ(crate.request<wire::ModuleList>(wire::GetModules{}).status, LTR_OK)
        << "a crate connection is no data connection";
}

TEST_F(Control, RefuseTurnsHellosAwayForTheGivenTime) {
    start(1.0);
    EXPECT_EQ(ask("refuse 0.3"), "ok refusing new connections for 0.3 s");
    EXPECT_NE(ask("status").find(" refusing=yes"), std::string::npos);
    {
        RawClient c(server_->port());
        EXPECT_EQ(c.hello(), LTR_ERROR_SERVER_STOPPING);
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::int32_t status = LTR_ERROR_SERVER_STOPPING;
    while (status != LTR_OK && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        RawClient c(server_->port());
        status = c.hello();
    }
    EXPECT_EQ(status, LTR_OK);
    EXPECT_NE(ask("status").find(" refusing=no"), std::string::npos);
    EXPECT_EQ(ask("refuse 1000"), "ok refusing new connections for 1000 s");
    EXPECT_EQ(ask("refuse 0"), "ok accepting new connections");
    RawClient c(server_->port());
    EXPECT_EQ(c.hello(), LTR_OK);
}

TEST_F(Control, RestartKeepsTheControlConnectionAndStatusCountsClientsAndWords) {
    start(1.0);
    emutest::set_sync_type(server_->port(), "EMU000001", LTR021_SYNC_INT_SEC);
    auto data = acquire("EMU000001", 2);
    Collected got;
    collect(*data, 300, got);
    // Words count once their write has finished; paced frames are small and the socket takes
    // them, so the count reaches what was made without the client reading on.
    const std::regex form(R"(ok crates=2 clients=[12] data=1 words=(\d+) refusing=no)");
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::uint64_t words = 0;
    while (words < 1000 && std::chrono::steady_clock::now() < deadline) {
        const std::string status = ask("status");
        std::smatch m;
        ASSERT_TRUE(std::regex_match(status, m, form)) << status;
        words = std::stoull(m[1]);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_GE(words, 1000u);
    EXPECT_EQ(ask("restart"), "ok restarted");
    EXPECT_TRUE(data->closed_by_server());
    EXPECT_EQ(server_->sync_type("EMU000001"), 0);
    EXPECT_EQ(ask("status").rfind("ok crates=2 clients=0 data=0 ", 0), 0u)
        << "the same control connection answers after the restart";
    EXPECT_TRUE(logged("fault: restart"));
}

TEST_F(Control, UntrustedInputGetsAnErrorLineAndNeverCrashes) {
    start(1.0);
    struct Case {
        const char* command;
        const char* reply;
    };
    const std::vector<Case> cases = {
        {"", "error: empty line"},
        {"   \t ", "error: empty line"},
        {"frobnicate", "error: unknown command frobnicate"},
        {"status now", "error: usage: status"},
        {"drop-pulses", "error: usage: drop-pulses CRATE N"},
        {"drop-pulses NOSUCH 1", "error: no crate NOSUCH"},
        {"drop-pulses EMU000001 0", "error: N must be 1..1000000"},
        {"drop-pulses EMU000001 1000001", "error: N must be 1..1000000"},
        {"drop-pulses EMU000001 -1", "error: N must be 1..1000000"},
        {"drop-pulses EMU000001 99999999999999999999999", "error: N must be"},
        {"drop-pulses EMU000002 1", "error: EMU000002 has no sync input"},
        {"sync-input EMU000001", "error: usage: sync-input"},
        {"sync-input EMU000001 period", "error: expected KEY=VALUE"},
        {"sync-input EMU000001 period=0", "error: period must be 0.001..3600"},
        {"sync-input EMU000001 period=inf", "error: period must be"},
        {"sync-input EMU000001 period=0x10", "error: period must be"},
        {"sync-input EMU000001 duty=1", "error: duty must lie strictly between 0 and 1"},
        {"sync-input EMU000001 duty=0", "error: duty must lie"},
        {"sync-input EMU000001 jitter=0.3", "error: jitter must be 0 or more and less than half"},
        {"sync-input EMU000001 drop_every=1", "error: drop_every must be 0"},
        {"sync-input EMU000001 seed=3", "error: unknown key seed"},
        {"sync-input EMU000001 duty=0.5 duty=0.4", "error: duty given twice"},
        {"stall EMU000001 2", "error: usage: stall CRATE SLOT S"},
        {"stall EMU000001 0 1", "error: slot must be 1..16"},
        {"stall EMU000001 17 1", "error: slot must be 1..16"},
        {"stall EMU000001 9 1", "error: EMU000001 slot 9 holds no LTR11"},
        {"stall EMU000001 2 -1", "error: S must be 0..3600"},
        {"stall EMU000001 2 nan", "error: S must be 0..3600"},
        {"stall EMU000001 2 3601", "error: S must be 0..3600"},
        {"corrupt EMU000001", "error: usage: corrupt CRATE SLOT"},
        {"corrupt EMU000009 2", "error: no crate EMU000009"},
        {"drop-connections EMU000001 2 3", "error: usage: drop-connections"},
        {"drop-connections EMU000001 x", "error: slot must be 1..16"},
        {"refuse", "error: usage: refuse S"},
        {"refuse -5", "error: S must be 0..10000000"},
        {"refuse 1e400", "error: S must be"},
        {"restart now", "error: usage: restart"},
        {"sync-input EMU000001 ppm=1000.5", "error: ppm must be -1000..1000"},
        {"sync-input EMU000001 drift=-101", "error: drift must be -100..100 ppm per hour"},
        {"clock EMU000001 2", "error: usage: clock CRATE SLOT"},
        {"clock EMU000001 2 ppm=1 drift=1 ppm=2", "error: usage: clock CRATE SLOT"},
        {"clock NOSUCH 2 ppm=1", "error: no crate NOSUCH"},
        {"clock EMU000001 9 ppm=1", "error: EMU000001 slot 9 holds no LTR11"},
        {"clock EMU000001 17 ppm=1", "error: slot must be 1..16"},
        {"clock EMU000001 2 ppm=-1001", "error: ppm must be -1000..1000"},
        {"clock EMU000001 2 ppm=nan", "error: ppm must be"},
        {"clock EMU000001 2 drift=100.01", "error: drift must be -100..100 ppm per hour"},
        {"clock EMU000001 2 ppm=1 ppm=2", "error: ppm given twice"},
        {"clock EMU000001 2 period=1", "error: unknown key period (ppm, drift)"},
        {"crate-clock EMU000001", "error: usage: crate-clock CRATE"},
        {"crate-clock NOSUCH ppm=1", "error: no crate NOSUCH"},
        {"crate-clock EMU000001 ppm=1e9", "error: ppm must be"},
        {"lose-words EMU000001 2", "error: usage: lose-words CRATE SLOT N"},
        {"lose-words EMU000001 9 5", "error: EMU000001 slot 9 holds no LTR11"},
        {"lose-words EMU000001 2 0", "error: N must be 1..100000000"},
        {"lose-words EMU000001 2 100000001", "error: N must be 1..100000000"},
        {"lose-words EMU000001 2 5", "error: EMU000001 slot 2 is not acquiring"},
        {"status\x01", "error: control characters"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.command);
        const std::string reply = ask(k.command);
        EXPECT_EQ(reply.rfind(k.reply, 0), 0u) << reply;
    }
    // A line beyond the bound is refused once, and the connection goes on.
    control_->send_raw(std::string(100000, 'x') + "\n");
    EXPECT_EQ(control_->line(), "error: line longer than 1024 bytes");
    EXPECT_EQ(ask("help"), "ok status help drop-pulses sync-input stall corrupt "
                           "drop-connections refuse restart clock crate-clock lose-words");
    // Nothing bad reached the model: the data still flows as before.
    auto data = acquire("EMU000001", 2);
    Collected got;
    collect(*data, 100, got);
}

TEST_F(Control, RepliesGoOutAfterThePeerHasSentItsLastLine) {
    start(1.0);
    std::string burst;
    for (int i = 0; i < 2000; ++i) {
        burst += "status\n";
    }
    control_->send_raw(burst);
    control_->finish_sending();
    int replies = 0;
    while (control_->line().rfind("ok crates=2 ", 0) == 0) {
        ++replies;
    }
    EXPECT_EQ(replies, 2000);
    EXPECT_TRUE(control_->closed());
}

// Forgotten sessions cannot lock the operator out: with all 16 places taken, a new connection
// closes the one heard from longest ago, telling it why, and each further one the next.
TEST_F(Control, ANewConnectionClosesTheLongestIdleOneWhenAllAreTaken) {
    start(1.0);
    std::vector<std::unique_ptr<ControlClient>> more;
    for (int i = 1; i < 16; ++i) {
        more.push_back(std::make_unique<ControlClient>(server_->control_port()));
        ASSERT_EQ(more.back()->ask("status").rfind("ok ", 0), 0u);
    }
    ASSERT_EQ(ask("status").rfind("ok ", 0), 0u); // the first connection is heard last
    std::vector<std::unique_ptr<ControlClient>> newcomers;
    for (int i = 0; i < 2; ++i) {
        newcomers.push_back(std::make_unique<ControlClient>(server_->control_port()));
        EXPECT_EQ(newcomers.back()->ask("status").rfind("ok ", 0), 0u);
        EXPECT_EQ(more[i]->line(),
                  "error: closed: 16 control connections open, this one idle longest");
        EXPECT_EQ(more[i]->line(), "");
        EXPECT_TRUE(more[i]->closed());
        for (std::size_t j = i + 1; j < more.size(); ++j) {
            EXPECT_EQ(more[j]->ask("status").rfind("ok ", 0), 0u) << j;
        }
        EXPECT_EQ(ask("status").rfind("ok ", 0), 0u);
        EXPECT_EQ(newcomers.back()->ask("status").rfind("ok ", 0), 0u); // now more[i + 1] idlest
    }
    EXPECT_TRUE(logged("closed (16 control connections open, this one idle longest)"));
}

TEST_F(Control, AConnectionThatSaysNothingIsClosedAfterTheIdleTimeout) {
    start(1.0, 1s);
    ControlClient talking(server_->control_port());
    // Lines keep a connection open past the limit; the silent one goes.
    const auto until = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_EQ(talking.ask("status").rfind("ok ", 0), 0u);
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(control_->line(30s), "error: closed: idle for 1.000 s");
    EXPECT_EQ(control_->line(), "");
    EXPECT_TRUE(control_->closed());
    EXPECT_TRUE(logged("closed (idle for 1.000 s)"));
    EXPECT_EQ(talking.ask("status").rfind("ok ", 0), 0u);
}

} // namespace
