// The whole receive path of the worker (emulator unpaced on loopback -> LTR_Recv -> time-mark
// statistics -> LTR11_ProcessData) in words per second, beside a raw loopback socket carrying
// the same bytes per word in the same run.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "bench_report.h"
#include "blocksize.h"
#include "crateemu/server.h"
#include "loopback.h"
#include "ltr021api.h"
#include "ltr11api.h"
#include "ltrapi.h"
#include "timemarkstats.h"

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr std::size_t kBytesPerWord = 8; // a data word and its time-mark word on the wire
constexpr double kSeconds = 1.0;
// The machine is shared: the path and the raw socket run in pairs of rounds, one right after
// the other (alternately which goes first), and the ratio is the median of the pairs' ratios, so
// a burst of outside load moves one pair, not the result.
constexpr int kPairs = 5;

using clock_type = std::chrono::steady_clock;

// Words per second through a plain socket: one thread writes, this one reads blocks of the
// worker's size into a buffer and touches nothing else.
double RawSocketWordsPerSecond(std::int32_t blockWords) {
    auto [writer_end, reader_end] = bench::LoopbackPair();
    std::atomic<bool> stop{false};
    std::thread writer([&, fd = writer_end.get()] {
        std::vector<char> chunk(256 * 1024, 'x');
        while (!stop.load(std::memory_order_relaxed)) {
            if (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0) {
                return;
            }
        }
    });
    std::vector<char> buffer(static_cast<std::size_t>(blockWords) * kBytesPerWord);
    std::uint64_t bytes = 0;
    const auto t0 = clock_type::now();
    double elapsed = 0;
    while (elapsed < kSeconds) {
        std::size_t got = 0;
        while (got < buffer.size()) {
            const ssize_t n = ::recv(reader_end.get(), buffer.data() + got, buffer.size() - got, 0);
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        bytes += got;
        elapsed = std::chrono::duration<double>(clock_type::now() - t0).count();
    }
    stop.store(true);
    reader_end.reset(); // the writer's next send fails and it returns
    writer.join();
    return static_cast<double>(bytes) / kBytesPerWord / elapsed;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::vector<std::uint32_t> raw_words(100001), time_marks(100001);
std::vector<double> values(100001);

struct PathRound {
    double words_per_s = 0;
    double changes = 0;
    double busy = 0;
};

PathRound ReceivePathRound(std::int32_t& blockWords) {
    crateemu::ServerOptions options;
    options.port = 0;
    options.speed = 0.0; // unpaced: the socket's flow control sets the pace
    crateemu::Server server(crateemu::default_scenario(), options);
    server.start();

    Ltr021Record unit{};
    LTR021_Init(&unit);
    LTR021_Open(&unit, kLoopback, server.port(), "EMU000001");
    LTR021_SetCrateSyncType(&unit, LTR021_SYNC_INT_SEC);
    LTR021_Close(&unit);

    Ltr11Record module{};
    LTR11_Init(&module);
    if (LTR11_Open(&module, kLoopback, server.port(), "EMU000001", 2) != LTR_OK) {
        std::fprintf(stderr, "cannot open the emulated LTR11\n");
        return {};
    }
    module.ChannelCount = 1;
    module.ChannelTable[0] = 0x20;
    module.Prescaler = 1;
    module.Divider = 37; // 394.7 kHz, the fastest clock the module takes
    if (LTR11_SetADC(&module) != LTR_OK) {
        std::fprintf(stderr, "the emulated LTR11 refused the configuration\n");
        return {};
    }
    blockWords = WordsToRequest(FramesPerBlock(module.ChannelRate), module.ChannelCount,
                                static_cast<std::int32_t>(raw_words.size()));
    LTR11_Start(&module);
    TimeMarkStats stats;
    std::uint64_t words = 0;
    std::uint64_t changes = 0;
    const double cpu0 = ThreadCpuSeconds();
    const auto t0 = clock_type::now();
    double elapsed = 0;
    while (elapsed < kSeconds) {
        std::int32_t n = LTR_Recv(&module.Connection, raw_words.data(), time_marks.data(),
                                  static_cast<std::uint32_t>(blockWords), 10000);
        if (n < 0) {
            std::fprintf(stderr, "receive failed: %s\n", LTR_GetErrorString(n));
            break;
        }
        words += static_cast<std::uint64_t>(n);
        stats.Consume(time_marks.data(), n, [&](const MarkChange&) {
            ++changes;
            return false;
        });
        if (LTR11_ProcessData(&module, raw_words.data(), values.data(), &n, 1, 1) != LTR_OK) {
            std::fprintf(stderr, "conversion failed\n");
            break;
        }
        elapsed = std::chrono::duration<double>(clock_type::now() - t0).count();
    }
    const double busy = (ThreadCpuSeconds() - cpu0) / elapsed;
    LTR11_Stop(&module);
    LTR11_Close(&module);
    return {static_cast<double>(words) / elapsed, static_cast<double>(changes), busy};
}

} // namespace

int main() {
    std::int32_t block_words = 98684;
    std::vector<double> ratios, paths, raws, changes, busy;
    for (int pair = 0; pair < kPairs; ++pair) {
        PathRound r;
        double raw = 0;
        if (pair % 2 == 0) {
            r = ReceivePathRound(block_words);
            raw = RawSocketWordsPerSecond(block_words);
        } else {
            raw = RawSocketWordsPerSecond(block_words);
            r = ReceivePathRound(block_words);
        }
        ratios.push_back(raw > 0 ? r.words_per_s / raw : 0);
        paths.push_back(r.words_per_s);
        raws.push_back(raw);
        changes.push_back(r.changes);
        busy.push_back(r.busy);
    }
    const double path = bench::Median(paths);
    bench::Figure("receive_path.mark_changes_seen", bench::Median(changes), "changes (median)");
    // Below 1: the receiving thread waited for the producer, which then sets the pace.
    bench::Figure("receive_path.receiving_thread_busy", bench::Median(busy), "of one core");
    bench::Figure("receive_path.block_words", block_words, "words");
    bench::Figure("receive_path.words_per_s", path, "words/s (median)");
    bench::Figure("receive_path.raw_socket_words_per_s", bench::Median(raws),
                  "words/s (8 bytes each, median)");
    bench::Target("receive_path.path_vs_raw_socket_median_of_pairs", bench::Median(ratios),
                  ">=", 0.6);
    return path > 0 ? 0 : 1;
}
