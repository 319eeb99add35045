// The client's own share of the receive path, apart from any producer: LTR11_ProcessData's
// conversion in nanoseconds per word beside the per-word reference, and LTR_Recv +
// LTR11_ProcessData against a producer that only patches and sends frames encoded in advance,
// as words per second of the receiving thread's CPU time (its capacity on one core).
//
//   ltr_client_path_bench [SECONDS=2]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench_report.h"
#include "loopback.h" // bench::Fd
#include "ltr11_convert.h"
#include "ltr11api.h"
#include "ltrapi.h"
#include "scripted_module.h"
#include "wire/codec.h"
#include "wire/ltr11_words.h"

namespace {

// Kept in host byte order: the listener converts it with htonl, while LTR11_Open is handed the
// value as it stands.
constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr std::int32_t kBlock = 98684; // the worker's block at the module's fastest clock
// Each timed body stores one result here; the volatile write keeps the compiler from dropping a
// conversion whose output nobody reads.
volatile double sink;

// Entry i mixes i & 3 in the top two bits with i & 15 in the low four, so entry 5 is 0x20 | 0x40 |
// 5 = 0x65. The pattern repeats after sixteen entries: entry 16 is 0x20 again, like entry 0.
ltr::Ltr11Config Config(std::int32_t channels) {
    ltr::Ltr11Config c;
    c.channel_count = channels;
    for (std::int32_t i = 0; i < channels; ++i) {
        c.table[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(0x20 | ((i & 3) << 6) | (i & 15));
    }
    c.calibration = {{{3.0, 1.01}, {-2.0, 0.99}, {1.0, 1.02}, {0.5, 0.98}}};
    return c;
}

// Word i takes table position i % channel_count, so the count must not be zero. The sample i * 7
// is cut to 16 bits and covers both signs: i = 5000 gives 35000, stored as -30536.
std::vector<std::uint32_t> Words(const ltr::Ltr11Config& c, std::size_t n) {
    std::vector<std::uint32_t> w(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto pos = static_cast<std::uint32_t>(i % static_cast<std::size_t>(c.channel_count));
        w[i] = wire::ltr11::make_word(pos, c.table[pos], static_cast<std::int16_t>(i * 7));
    }
    return w;
}

// Both converters run over the same words into the same output, so their figures differ by the
// conversion alone. kBlock need not be a whole number of table cycles: 98684 = 32 * 3083 + 28.
void Conversion(std::int32_t channels) {
    const ltr::Ltr11Config config = Config(channels);
    const ltr::Ltr11Conversion conversion(config);
    const std::vector<std::uint32_t> words = Words(config, kBlock);
    std::vector<double> out(kBlock);
    const std::vector<double> best = bench::BestSecondsPerCall({
        [&] {
            std::int32_t n = kBlock;
            ltr::convert_words(config, words.data(), out.data(), n, true, true);
            sink = out[static_cast<std::size_t>(n - 1)];
        },
        [&] {
            std::int32_t n = kBlock;
            conversion.convert(words.data(), out.data(), n, true, true);
            sink = out[static_cast<std::size_t>(n - 1)];
        },
    });
    char name[96];
    // The results follow the order of the lambdas, reference first. A best call of 98.684
    // microseconds over kBlock words comes out as 1 ns per word.
    std::snprintf(name, sizeof name, "client.convert_reference_%dch_ns_per_word", channels);
    bench::Figure(name, best[0] / kBlock * 1e9, "ns/word");
    std::snprintf(name, sizeof name, "client.convert_%dch_ns_per_word", channels);
    bench::Figure(name, best[1] / kBlock * 1e9, "ns/word");
}

// The clock covers the calling thread only, so the producer thread in ReceivePath is not charged
// to the receiver.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Writes the low byte first whatever the host's byte order, as the frame fields need.
void Put32(std::byte* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = std::byte{static_cast<std::uint8_t>(v >> (8 * i))};
    }
}

// Frames of `words_per_frame` words of one channel at 0x20, renumbered in place before each send.
void ReceivePath(std::uint32_t words_per_frame, double seconds) {
    // The module is opened through LTR11_Open, so the producer listens like a server.
    bench::Fd listener(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLoopback);
    socklen_t length = sizeof address;
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 1) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen");
    }
    const ltr::Ltr11Config config = Config(1);
    const std::vector<std::uint32_t> words = Words(config, words_per_frame);
    const std::vector<std::uint32_t> marks(words_per_frame, 0x00010002u);
    constexpr std::uint32_t kBatch = 8;
    std::vector<std::byte> batch;
    for (std::uint32_t k = 0; k < kBatch; ++k) {
        wire::encode_data(k, 0, words.data(), marks.data(), words_per_frame, batch);
    }
    const std::size_t frame_bytes = batch.size() / kBatch;
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        bench::Fd c(::accept(listener.get(), nullptr, nullptr));
        try {
            bench::AnswerOpening(c.get(), 394.7);
            std::uint64_t sequence = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                for (std::uint32_t k = 0; k < kBatch; ++k, ++sequence) {
                    std::byte* f = batch.data() + k * frame_bytes + wire::kHeaderSize;
                    const std::uint64_t first = sequence * words_per_frame;
                    Put32(f, static_cast<std::uint32_t>(sequence));
                    Put32(f + 4, static_cast<std::uint32_t>(first));
                    Put32(f + 8, static_cast<std::uint32_t>(first >> 32));
                }
                bench::SendAll(c.get(), batch.data(), batch.size());
            }
        } catch (const std::exception&) {
            // The client closed: the measurement is over.
        }
    });
    Ltr11Record m;
    LTR11_Init(&m);
    m.ChannelCount = 1;
    m.ChannelTable[0] = 0x20;
    if (LTR11_Open(&m, kLoopback, ntohs(address.sin_port), "BENCH", 1) != LTR_OK ||
        LTR11_SetADC(&m) != LTR_OK || LTR11_Start(&m) != LTR_OK) {
        stop.store(true);
        producer.join();
        throw std::runtime_error("client could not open the module");
    }
    std::vector<std::uint32_t> data(kBlock), time_marks(kBlock);
    std::vector<double> values(kBlock);
    std::uint64_t got = 0;
    const double cpu0 = ThreadCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    double elapsed = 0;
    while (elapsed < seconds) {
        std::int32_t n = LTR_Recv(&m.Connection, data.data(), time_marks.data(), kBlock, 10000);
        if (n < 0) {
            std::fprintf(stderr, "LTR_Recv: %s\n", LTR_GetErrorString(n));
            break;
        }
        if (LTR11_ProcessData(&m, data.data(), values.data(), &n, 1, 1) != LTR_OK) {
            std::fprintf(stderr, "LTR11_ProcessData failed\n");
            break;
        }
        got += static_cast<std::uint64_t>(n);
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double cpu = ThreadCpuSeconds() - cpu0;
    stop.store(true);
    LTR11_Close(&m);
    producer.join();
    char name[96];
    std::snprintf(name, sizeof name, "client.recv_process_%uw_frames_words_per_s", words_per_frame);
    bench::Figure(name, static_cast<double>(got) / elapsed, "words/s");
    std::snprintf(name, sizeof name, "client.recv_process_%uw_frames_words_per_cpu_s",
                  words_per_frame);
    bench::Target(name, cpu > 0 ? static_cast<double>(got) / cpu / 1e6 : 0, ">=", 250.0);
    std::snprintf(name, sizeof name, "client.recv_process_%uw_frames_ns_per_word", words_per_frame);
    bench::Figure(name, got > 0 ? cpu / static_cast<double>(got) * 1e9 : 0, "ns/word (CPU)");
}

} // namespace

int main(int argc, char** argv) {
    // Applies to each ReceivePath run separately, so the program takes at least twice this long.
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    try {
        Conversion(1);
        Conversion(3);
        Conversion(32);
        ReceivePath(wire::kMaxDataWordsPerFrame, seconds);
        // Frames of 2048 words show what the work done per frame adds to the cost of a word.
        ReceivePath(2048, seconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ltr_client_path_bench: %s\n", e.what());
        return 2;
    }
    return 0;
}
