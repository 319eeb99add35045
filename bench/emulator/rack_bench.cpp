// A rack of paced streams from one crate-emulator process: 16 crates of 16 LTR11
// (clocked-rack.json beside this file: the shipped full-rack.json with every module's clock
// between -200 and +200 ppm, drifting up to 0.5 ppm/h), each module with one channel at the
// fastest accepted clock (prescaler 1, divider 37: 394.7 kHz) and its input's default signal,
// a slow sine. For 16, 64 and 256 streams at once: the emulator's CPU
// share of one core over a window that starts a second after the last start, its cost per word,
// and how far each stream runs behind real time (words due by the reader's clock against words
// arrived, checked every time the reader wakes). One reading thread serves every stream.
//
// Beside it, in alternating rounds of the same run, a raw paced writer: one thread that on the
// emulator's grid of wake-ups sends each of as many loopback connections the Data frame its clock
// says is owed, from a ready-made buffer, read by the same reader. What it spends is the
// kernel's price of these bytes on this machine, which no producer of them can go below: the
// copy into the socket and, on loopback, the receiving side's TCP work, done in the sender's
// system calls.
//
// The emulator and the raw writer are measured in pairs of rounds, one right after the other
// (alternately which goes first), and compared pair by pair. CPU figures are the median round's,
// the emulator against the writer the median of the pairs' ratios; the lag target is judged on
// the worst round, since one late stream in any round is a late stream, and overflows of every
// round count. A stream's lag is reckoned at the nominal rate: a module 200 ppm slow looks less
// than a millisecond later over a round than it is.
#include <pthread.h>
#include <sys/epoll.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "bench_report.h"
#include "crateemu/pacing.h"
#include "loopback.h"
#include "processes.h"
#include "raw_writer.h"
#include "stream_client.h"

namespace {

constexpr double kWordsPerSecond = 15e6 / 38.0; // prescaler 1, divider 37, one channel
constexpr double kSettleSeconds = 1.0;          // lag and CPU count from here on
constexpr double kWindowSeconds = 3.0;
constexpr int kPairs = 7;

struct RackRound {
    double cpu_share = 1e300; // of one core
    double ns_per_word = 0;
    double worst_lag_s = 0; // the largest lag of any stream after its first second
    double mean_lag_s = 0;  // the mean over streams of each one's largest lag
    double reader_busy = 0;
    std::uint64_t overflows = 0;
};

// One stream as the reader sees it.
struct Stream {
    int fd;
    bench::FrameWalker* walker;
    bench::SteadyClock::time_point started;
};

// Reads every stream until the settling time and the window have passed; `producer_cpu` gives
// the producer's CPU seconds so far.
RackRound ReadRack(const std::vector<Stream>& all, const std::function<double()>& producer_cpu) {
    const int streams = static_cast<int>(all.size());
    std::vector<double> worst(all.size(), 0.0);
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll < 0) {
        throw std::runtime_error("epoll_create1 failed");
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{epoll};
    auto latest = all.front().started;
    for (int i = 0; i < streams; ++i) {
        const int fd = all[static_cast<std::size_t>(i)].fd;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u32 = static_cast<std::uint32_t>(i);
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &ev);
        latest = std::max(latest, all[static_cast<std::size_t>(i)].started);
    }
    const auto settled = latest + std::chrono::duration_cast<bench::SteadyClock::duration>(
                                      std::chrono::duration<double>(kSettleSeconds));
    const auto end = settled + std::chrono::duration_cast<bench::SteadyClock::duration>(
                                   std::chrono::duration<double>(kWindowSeconds));
    // Lag of stream i now, before it reads what has arrived: the words its clock says are due.
    const auto lag = [&](std::size_t i, bench::SteadyClock::time_point now) {
        const double running = bench::SecondsBetween(all[i].started, now);
        if (running < kSettleSeconds) {
            return;
        }
        const double behind =
            (running * kWordsPerSecond - static_cast<double>(all[i].walker->words())) /
            kWordsPerSecond;
        worst[i] = std::max(worst[i], behind);
    };
    std::vector<std::byte> buffer(256 * 1024);
    std::vector<epoll_event> ready(all.size());
    bool measuring = false;
    double cpu0 = 0, reader0 = 0;
    std::uint64_t words0 = 0;
    auto words = [&] {
        std::uint64_t w = 0;
        for (const auto& s : all) {
            w += s.walker->words();
        }
        return w;
    };
    bench::SteadyClock::time_point t0;
    auto last_sweep = bench::SteadyClock::now();
    for (;;) {
        const auto now = bench::SteadyClock::now();
        if (!measuring && now >= settled) {
            measuring = true;
            cpu0 = producer_cpu();
            reader0 = bench::ThisThreadCpuSeconds();
            words0 = words();
            t0 = now;
        }
        if (now >= end) {
            break;
        }
        const int n = ::epoll_wait(epoll, ready.data(), streams, 5);
        const auto woke = bench::SteadyClock::now();
        // Now and then every stream, not only those with data: one that stopped shows too.
        if (woke - last_sweep >= std::chrono::milliseconds(10)) {
            last_sweep = woke;
            for (std::size_t i = 0; i < all.size(); ++i) {
                lag(i, woke);
            }
        }
        for (int k = 0; k < n; ++k) {
            const std::size_t i = ready[static_cast<std::size_t>(k)].data.u32;
            lag(i, woke);
            if (bench::ReadInto(all[i].fd, *all[i].walker, buffer) == 0) {
                throw std::runtime_error("the producer closed a stream");
            }
        }
    }
    RackRound r;
    const double wall = bench::SecondsBetween(t0, bench::SteadyClock::now());
    const double cpu = producer_cpu() - cpu0;
    r.reader_busy = (bench::ThisThreadCpuSeconds() - reader0) / wall;
    r.cpu_share = cpu / wall;
    r.ns_per_word = 1e9 * cpu / static_cast<double>(words() - words0);
    double sum = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        r.worst_lag_s = std::max(r.worst_lag_s, worst[i]);
        sum += worst[i];
        r.overflows += all[i].walker->overflows();
    }
    r.mean_lag_s = sum / static_cast<double>(all.size());
    return r;
}

RackRound EmulatorRack(int streams) {
    testsupport::Child emulator({CRATE_EMULATOR_PATH, "--listen", "127.0.0.1:0", "--quiet",
                                 "--speed", "1", "--scenario", RACK_SCENARIO});
    const std::uint16_t port = bench::ListeningPort(emulator);
    std::vector<std::unique_ptr<bench::ModuleStream>> modules;
    for (int i = 0; i < streams; ++i) {
        // Across the crates first, so that 16 streams are one module in each crate.
        char serial[16];
        std::snprintf(serial, sizeof serial, "RACK%02d", i % 16 + 1);
        modules.push_back(std::make_unique<bench::ModuleStream>(
            port, serial, static_cast<std::uint16_t>(i / 16 + 1), std::vector<std::uint8_t>{0x20},
            1, 37));
    }
    // Opened first, started together: no stream waits unread while the others open.
    for (auto& m : modules) {
        m->start();
    }
    std::vector<Stream> all;
    for (auto& m : modules) {
        all.push_back({m->fd(), &m->walker, m->started()});
    }
    return ReadRack(all, [&] { return bench::CpuSeconds(emulator); });
}

RackRound RawWriterRack(int streams) {
    std::vector<std::pair<bench::Fd, bench::Fd>> pairs;
    for (int i = 0; i < streams; ++i) {
        pairs.push_back(bench::LoopbackPair());
    }
    std::vector<bench::FrameWalker> walkers(static_cast<std::size_t>(streams));
    std::vector<Stream> all;
    const auto started = bench::SteadyClock::now();
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        all.push_back({pairs[i].second.get(), &walkers[i], started});
    }
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        std::vector<std::byte> frame = bench::ReadyMadeDataFrame();
        std::vector<std::uint64_t> sent(pairs.size(), 0);
        std::vector<std::uint32_t> sequence(pairs.size(), 0);
        for (auto wake = started + crateemu::kPacedWakeInterval;
             !stop.load(std::memory_order_relaxed); wake += crateemu::kPacedWakeInterval) {
            std::this_thread::sleep_until(wake);
            const auto owed = static_cast<std::uint64_t>(
                bench::SecondsBetween(started, bench::SteadyClock::now()) * kWordsPerSecond);
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                while (sent[i] < owed) {
                    const auto count = static_cast<std::uint32_t>(
                        std::min<std::uint64_t>(owed - sent[i], wire::kMaxDataWordsPerFrame));
                    if (!bench::SendDataFrame(pairs[i].first.get(), frame, sequence[i]++, sent[i],
                                              count)) {
                        return; // the reader's end is closed
                    }
                    sent[i] += count;
                }
            }
        }
    });
    clockid_t writer_clock{};
    pthread_getcpuclockid(writer.native_handle(), &writer_clock);
    const auto finish = [&] {
        stop.store(true);
        for (auto& p : pairs) {
            p.second.reset(); // a send blocked on a full socket fails and the writer returns
        }
        writer.join();
    };
    try {
        const RackRound r = ReadRack(all, [&] { return bench::CpuClockSeconds(writer_clock); });
        finish();
        return r;
    } catch (...) {
        finish();
        throw;
    }
}

// Every round of one rack size, for one producer.
struct Rounds {
    std::vector<double> cpu_share, ns_per_word, worst_lag_s, mean_lag_s, reader_busy;
    std::uint64_t overflows = 0;

    void add(const RackRound& r) {
        cpu_share.push_back(r.cpu_share);
        ns_per_word.push_back(r.ns_per_word);
        worst_lag_s.push_back(r.worst_lag_s);
        mean_lag_s.push_back(r.mean_lag_s);
        reader_busy.push_back(r.reader_busy);
        overflows += r.overflows;
    }
    double worst_lag() const { return *std::max_element(worst_lag_s.begin(), worst_lag_s.end()); }
};

} // namespace

int main() {
    try {
        using bench::Median;
        bench::Figure("machine load (1 min) at start", bench::LoadAverage(), "runnable");
        const int sizes[] = {16, 64, 256};
        Rounds emulator[3], raw[3];
        std::vector<double> ratios[3];
        for (int pair = 0; pair < kPairs; ++pair) {
            for (int s = 0; s < 3; ++s) {
                RackRound e, r;
                if (pair % 2 == 0) {
                    e = EmulatorRack(sizes[s]);
                    r = RawWriterRack(sizes[s]);
                } else {
                    r = RawWriterRack(sizes[s]);
                    e = EmulatorRack(sizes[s]);
                }
                emulator[s].add(e);
                raw[s].add(r);
                ratios[s].push_back(e.cpu_share / r.cpu_share);
                std::printf("pair %d, %3d streams: emulator %.1f %% (worst lag %.1f ms), raw "
                            "writer %.1f %%, ratio %.2f\n",
                            pair + 1, sizes[s], 100.0 * e.cpu_share, 1e3 * e.worst_lag_s,
                            100.0 * r.cpu_share, ratios[s].back());
                std::fflush(stdout);
            }
        }
        std::uint64_t overflows = 0;
        for (int s = 0; s < 3; ++s) {
            const std::string n = "rack " + std::to_string(sizes[s]) + " streams: ";
            bench::Figure((n + "emulator CPU").c_str(), 100.0 * Median(emulator[s].cpu_share),
                          "% of a core (median)");
            bench::Figure((n + "CPU per word").c_str(), Median(emulator[s].ns_per_word),
                          "ns (median)");
            bench::Figure((n + "raw paced writer CPU").c_str(), 100.0 * Median(raw[s].cpu_share),
                          "% of a core (median)");
            bench::Figure((n + "emulator vs raw paced writer").c_str(), Median(ratios[s]),
                          "x (median of pairs)");
            bench::Figure((n + "worst stream lag").c_str(), 1e3 * emulator[s].worst_lag(),
                          "ms (worst round)");
            bench::Figure((n + "mean of stream lags").c_str(), 1e3 * Median(emulator[s].mean_lag_s),
                          "ms (median)");
            bench::Figure((n + "reader busy").c_str(), Median(emulator[s].reader_busy),
                          "of one core");
            overflows += emulator[s].overflows;
        }
        bench::Target("rack.256_streams_emulator_percent_of_a_core_median",
                      100.0 * Median(emulator[2].cpu_share), "<=", 50.0);
        bench::Target("rack.256_streams_emulator_vs_raw_paced_writer_median_of_pairs",
                      Median(ratios[2]), "<=", 1.2);
        bench::Target("rack.256_streams_worst_lag_ms_worst_round", 1e3 * emulator[2].worst_lag(),
                      "<=", 50.0);
        bench::Target("rack.overflows_all_rounds", static_cast<double>(overflows), "<=", 0.0);
        bench::Figure("machine load (1 min) at end", bench::LoadAverage(), "runnable");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "emulator_rack_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
