// What the crate-emulator executable costs per word it delivers, against a raw loopback writer
// that sends ready-made Data frames of the largest size with blocking sends: the least a
// producer of these bytes can spend. A round's cost is the CPU time of the producer (for the
// emulator the whole process, user + system, every thread) plus that of the reading thread,
// over a window of streaming alone, divided by the words that arrived in that window. The
// reader is counted because on loopback the kernel charges part of the transfer to whichever
// side makes the call: a producer that sends in fewer, larger calls shifts work to its reader.
//
// The two are measured in pairs of rounds, one right after the other (alternately which goes
// first), and compared pair by pair: the median of the pairs' ratios is the figure, so a busy
// moment of the machine moves one pair, not the result. Also the paced cost of one stream at
// the module's fastest clock.
//
// A share of wall time is no cost: when the emulator and its reader share one core (a busy
// machine), the scheduler splits that core between them and the emulator reads about 60 % busy
// at the same words per second. Costs here are CPU seconds per word; the busy shares are printed
// only to show who set the pace.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench_report.h"
#include "loopback.h"
#include "processes.h"
#include "raw_writer.h"
#include "stream_client.h"

namespace {

constexpr std::size_t kReadBytes = 256 * 1024;
constexpr double kWarmUpSeconds = 0.3; // socket buffers grow, caches fill
constexpr double kWindowSeconds = 1.0;
constexpr int kPairs = 7;

struct Cost {
    double ns_per_word = 0; // producer and reader CPU
    double producer_ns_per_word = 0;
    double words_per_s = 0;
    double producer_busy = 0; // CPU seconds per second of the window
    double reader_busy = 0;
};

// Reads `fd` until the warm-up and then the window have passed; `producer_cpu` gives the
// producer's CPU seconds so far.
template <typename Cpu>
Cost Measure(int fd, bench::FrameWalker& walker, const Cpu& producer_cpu) {
    std::vector<std::byte> buffer(kReadBytes);
    auto read_until = [&](bench::SteadyClock::time_point end) {
        while (bench::SteadyClock::now() < end) {
            if (bench::ReadInto(fd, walker, buffer) == 0) {
                throw std::runtime_error("the producer closed the stream");
            }
        }
    };
    const auto start = bench::SteadyClock::now();
    read_until(start + std::chrono::duration_cast<bench::SteadyClock::duration>(
                           std::chrono::duration<double>(kWarmUpSeconds)));
    const double cpu0 = producer_cpu();
    const double reader0 = bench::ThisThreadCpuSeconds();
    const std::uint64_t words0 = walker.words();
    const auto t0 = bench::SteadyClock::now();
    read_until(t0 + std::chrono::duration_cast<bench::SteadyClock::duration>(
                        std::chrono::duration<double>(kWindowSeconds)));
    const double cpu = producer_cpu() - cpu0;
    const double reader = bench::ThisThreadCpuSeconds() - reader0;
    const double wall = bench::SecondsBetween(t0, bench::SteadyClock::now());
    const auto words = static_cast<double>(walker.words() - words0);
    if (words <= 0) {
        throw std::runtime_error("no words in the window");
    }
    return {1e9 * (cpu + reader) / words, 1e9 * cpu / words, words / wall, cpu / wall,
            reader / wall};
}

Cost EmulatorRound(const std::vector<std::uint8_t>& channels) {
    testsupport::Child emulator(
        {CRATE_EMULATOR_PATH, "--listen", "127.0.0.1:0", "--quiet", "--speed", "0"});
    bench::ModuleStream stream(bench::ListeningPort(emulator), "EMU000001", 2, channels, 1, 37);
    stream.start();
    return Measure(stream.fd(), stream.walker, [&] { return bench::CpuSeconds(emulator); });
}

// Blocking sends of one ready-made frame of the largest size, its header renumbered each time.
Cost RawWriterRound() {
    auto [writer_end, reader_end] = bench::LoopbackPair();
    std::atomic<bool> stop{false};
    std::thread writer([&, fd = writer_end.get()] {
        std::vector<std::byte> frame = bench::ReadyMadeDataFrame();
        std::uint32_t sequence = 0;
        std::uint64_t first = 0;
        while (!stop.load(std::memory_order_relaxed) &&
               bench::SendDataFrame(fd, frame, sequence++, first, wire::kMaxDataWordsPerFrame)) {
            first += wire::kMaxDataWordsPerFrame;
        }
    });
    clockid_t writer_clock{};
    pthread_getcpuclockid(writer.native_handle(), &writer_clock);
    bench::FrameWalker walker;
    Cost c;
    try {
        c = Measure(reader_end.get(), walker, [&] { return bench::CpuClockSeconds(writer_clock); });
    } catch (...) {
        stop.store(true);
        reader_end.reset();
        writer.join();
        throw;
    }
    stop.store(true);
    reader_end.reset(); // the writer's next send fails and it returns
    writer.join();
    return c;
}

// CPU share of one paced stream, over a window that starts a second into the acquisition.
double PacedShare() {
    testsupport::Child emulator(
        {CRATE_EMULATOR_PATH, "--listen", "127.0.0.1:0", "--quiet", "--speed", "1"});
    bench::ModuleStream stream(bench::ListeningPort(emulator), "EMU000001", 2,
                               {0x20, 0x21, 0x22, 0x23}, 1, 37);
    stream.start();
    std::vector<std::byte> buffer(kReadBytes);
    const auto read_until = [&](bench::SteadyClock::time_point end) {
        while (bench::SteadyClock::now() < end) {
            if (stream.read_some(buffer) == 0) {
                throw std::runtime_error("the emulator closed the stream");
            }
        }
    };
    read_until(stream.started() + std::chrono::seconds(1));
    const double cpu0 = bench::CpuSeconds(emulator);
    const auto t0 = bench::SteadyClock::now();
    read_until(t0 + std::chrono::seconds(4));
    const double share =
        (bench::CpuSeconds(emulator) - cpu0) / bench::SecondsBetween(t0, bench::SteadyClock::now());
    if (stream.walker.overflows() > 0) {
        throw std::runtime_error("paced stream overflowed");
    }
    return share;
}

} // namespace

int main() {
    try {
        bench::Figure("machine load (1 min) at start", bench::LoadAverage(), "runnable");
        std::vector<double> ratios, emulator_ns, emulator_producer_ns, raw_ns, raw_producer_ns;
        std::vector<double> emulator_rate, raw_rate, emulator_busy, emulator_reader, raw_busy;
        for (int pair = 0; pair < kPairs; ++pair) {
            Cost e, r;
            if (pair % 2 == 0) {
                e = EmulatorRound({0x20});
                r = RawWriterRound();
            } else {
                r = RawWriterRound();
                e = EmulatorRound({0x20});
            }
            ratios.push_back(e.ns_per_word / r.ns_per_word);
            std::printf("pair %d: emulator %.3f ns/word, raw writer %.3f ns/word, ratio %.3f\n",
                        pair + 1, e.ns_per_word, r.ns_per_word, ratios.back());
            std::fflush(stdout);
            emulator_ns.push_back(e.ns_per_word);
            emulator_producer_ns.push_back(e.producer_ns_per_word);
            raw_ns.push_back(r.ns_per_word);
            raw_producer_ns.push_back(r.producer_ns_per_word);
            emulator_rate.push_back(e.words_per_s);
            raw_rate.push_back(r.words_per_s);
            emulator_busy.push_back(e.producer_busy);
            emulator_reader.push_back(e.reader_busy);
            raw_busy.push_back(r.producer_busy);
        }
        using bench::Median;
        bench::Figure("emulator unpaced, 1 channel: CPU per word", Median(emulator_ns),
                      "ns (emulator + reader, median)");
        bench::Figure("emulator unpaced: its own CPU per word", Median(emulator_producer_ns),
                      "ns (median)");
        bench::Figure("emulator unpaced, 1 channel: words/s", Median(emulator_rate), "1/s");
        bench::Figure("emulator unpaced: emulator busy", Median(emulator_busy), "of one core");
        bench::Figure("emulator unpaced: its reader busy", Median(emulator_reader), "of one core");
        bench::Figure("raw loopback writer: CPU per word", Median(raw_ns),
                      "ns (writer + reader, median)");
        bench::Figure("raw loopback writer: its own CPU per word", Median(raw_producer_ns),
                      "ns (median)");
        bench::Figure("raw loopback writer: words/s", Median(raw_rate), "1/s");
        bench::Figure("raw loopback writer: writer busy", Median(raw_busy), "of one core");
        bench::Figure("emulator vs raw writer: lowest pair ratio",
                      *std::min_element(ratios.begin(), ratios.end()), "x");
        bench::Figure("emulator vs raw writer: highest pair ratio",
                      *std::max_element(ratios.begin(), ratios.end()), "x");
        bench::Target("emulator_cpu.vs_raw_writer_cpu_per_word_median_of_pairs", Median(ratios),
                      "<=", 1.5);

        const double paced = PacedShare();
        bench::Figure("emulator paced 394.7 kHz x 4 channels CPU", 100.0 * paced, "% of a core");
        bench::Target("emulator_cpu.paced_percent_of_a_core", 100.0 * paced, "<=", 2.0);
        bench::Figure("machine load (1 min) at end", bench::LoadAverage(), "runnable");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "emulator_cpu_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
