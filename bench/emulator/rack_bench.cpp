// A rack of paced streams from one crate-emulator process: 16 crates of 16 LTR11 (the shipped
// scenario full-rack.json), each module with one channel at the fastest accepted clock
// (prescaler 1, divider 37: 394.7 kHz). For 16, 64 and 256 streams at once: the emulator's CPU
// share of one core over a window that starts a second after the last start, its cost per word,
// and how far each stream runs behind real time (words due by the reader's clock against words
// arrived, checked every time the reader wakes). One reading thread serves every stream.
#include <sys/epoll.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>

#include "bench_report.h"
#include "child_process.h"
#include "stream_client.h"

namespace {

constexpr double kWordsPerSecond = 15e6 / 38.0; // prescaler 1, divider 37, one channel
constexpr double kSettleSeconds = 1.0;          // lag and CPU count from here on
constexpr double kWindowSeconds = 3.0;
constexpr int kRounds = 2;

struct RackRound {
    double cpu_share = 1e300; // of one core
    double ns_per_word = 0;
    double worst_lag_s = 0; // the largest lag of any stream after its first second
    double mean_lag_s = 0;  // the mean over streams of each one's largest lag
    double reader_busy = 0;
    std::uint64_t overflows = 0;
};

RackRound Rack(int streams) {
    bench::ChildProcess emulator({CRATE_EMULATOR_PATH, "--listen", "127.0.0.1:0", "--quiet",
                                  "--speed", "1", "--scenario", RACK_SCENARIO});
    const std::uint16_t port = bench::ListeningPort(emulator);
    std::vector<std::unique_ptr<bench::ModuleStream>> all;
    std::vector<double> worst(static_cast<std::size_t>(streams), 0.0);
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll < 0) {
        throw std::runtime_error("epoll_create1 failed");
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{epoll};
    for (int i = 0; i < streams; ++i) {
        // Across the crates first, so that 16 streams are one module in each crate.
        char serial[16];
        std::snprintf(serial, sizeof serial, "RACK%02d", i % 16 + 1);
        all.push_back(std::make_unique<bench::ModuleStream>(
            port, serial, static_cast<std::uint16_t>(i / 16 + 1), std::vector<std::uint8_t>{0x20},
            1, 37));
        const int fd = all.back()->fd();
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u32 = static_cast<std::uint32_t>(i);
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &ev);
    }
    // Opened first, started together: no stream waits unread while the others open.
    for (auto& s : all) {
        s->start();
    }
    for (auto& s : all) {
        ::fcntl(s->fd(), F_SETFL, ::fcntl(s->fd(), F_GETFL) | O_NONBLOCK);
    }
    const auto settled =
        all.back()->started() + std::chrono::duration_cast<bench::SteadyClock::duration>(
                                    std::chrono::duration<double>(kSettleSeconds));
    const auto end = settled + std::chrono::duration_cast<bench::SteadyClock::duration>(
                                   std::chrono::duration<double>(kWindowSeconds));
    // Lag of stream i now, before it reads what has arrived: the words its clock says are due.
    const auto lag = [&](std::size_t i, bench::SteadyClock::time_point now) {
        const double running = bench::SecondsBetween(all[i]->started(), now);
        if (running < kSettleSeconds) {
            return;
        }
        const double behind =
            (running * kWordsPerSecond - static_cast<double>(all[i]->walker.words())) /
            kWordsPerSecond;
        worst[i] = std::max(worst[i], behind);
    };
    std::vector<std::byte> buffer(256 * 1024);
    std::vector<epoll_event> ready(static_cast<std::size_t>(streams));
    bool measuring = false;
    double cpu0 = 0, reader0 = 0;
    std::uint64_t words0 = 0;
    auto words = [&] {
        std::uint64_t w = 0;
        for (const auto& s : all) {
            w += s->walker.words();
        }
        return w;
    };
    bench::SteadyClock::time_point t0;
    auto last_sweep = bench::SteadyClock::now();
    for (;;) {
        const auto now = bench::SteadyClock::now();
        if (!measuring && now >= settled) {
            measuring = true;
            cpu0 = emulator.CpuSeconds();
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
            if (all[i]->read_some(buffer) == 0) {
                throw std::runtime_error("the emulator closed a stream");
            }
        }
    }
    RackRound r;
    const double wall = bench::SecondsBetween(t0, bench::SteadyClock::now());
    const double cpu = emulator.CpuSeconds() - cpu0;
    r.reader_busy = (bench::ThisThreadCpuSeconds() - reader0) / wall;
    r.cpu_share = cpu / wall;
    r.ns_per_word = 1e9 * cpu / static_cast<double>(words() - words0);
    double sum = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        r.worst_lag_s = std::max(r.worst_lag_s, worst[i]);
        sum += worst[i];
        r.overflows += all[i]->walker.overflows();
    }
    r.mean_lag_s = sum / static_cast<double>(all.size());
    return r;
}

} // namespace

int main() {
    try {
        bench::Figure("machine load (1 min) at start", bench::LoadAverage(), "runnable");
        const int sizes[] = {16, 64, 256};
        // The best of the rounds for each figure: one burst of outside load in a round says
        // nothing about the emulator. Overflows of any round count.
        RackRound best[3];
        for (auto& b : best) {
            b.worst_lag_s = b.mean_lag_s = 1e300;
        }
        for (int round = 0; round < kRounds; ++round) {
            for (int s = 0; s < 3; ++s) {
                const RackRound r = Rack(sizes[s]);
                RackRound& b = best[s];
                if (r.cpu_share < b.cpu_share) {
                    b.cpu_share = r.cpu_share;
                    b.ns_per_word = r.ns_per_word;
                    b.reader_busy = r.reader_busy;
                }
                b.worst_lag_s = std::min(b.worst_lag_s, r.worst_lag_s);
                b.mean_lag_s = std::min(b.mean_lag_s, r.mean_lag_s);
                b.overflows += r.overflows;
            }
        }
        bool overflow = false;
        for (int s = 0; s < 3; ++s) {
            const std::string n = std::to_string(sizes[s]);
            bench::Figure(("rack " + n + " streams: emulator CPU").c_str(),
                          100.0 * best[s].cpu_share, "% of a core");
            bench::Figure(("rack " + n + " streams: CPU per word").c_str(), best[s].ns_per_word,
                          "ns");
            bench::Figure(("rack " + n + " streams: worst stream lag").c_str(),
                          1e3 * best[s].worst_lag_s, "ms");
            bench::Figure(("rack " + n + " streams: mean of stream lags").c_str(),
                          1e3 * best[s].mean_lag_s, "ms");
            bench::Figure(("rack " + n + " streams: reader busy").c_str(), best[s].reader_busy,
                          "of one core");
            overflow = overflow || best[s].overflows > 0;
        }
        bench::Ratio("rack 256 streams: emulator CPU (% of a core)", 100.0 * best[2].cpu_share,
                     "<=", 50.0);
        bench::Ratio("rack 256 streams: worst stream lag (ms)", 1e3 * best[2].worst_lag_s,
                     "<=", 50.0);
        bench::Ratio("rack: overflows", overflow ? 1.0 : 0.0, "<=", 0.0);
        bench::Figure("machine load (1 min) at end", bench::LoadAverage(), "runnable");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "emulator_rack_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
