// LTR_Recv against a plain recv() loop on the same stream of Data frames over loopback. The
// client must keep at least half the raw throughput; the program prints both and exits 1 when
// it does not.
//
//   ltr_recv_bench [MEGABYTES=512] [WORDS_PER_FRAME=2048]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench_report.h"
#include "ltr11api.h"
#include "ltrapi.h"
#include "ltrclient.h"
#include "scripted_module.h"
#include "wire/codec.h"

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

// Closes its descriptor at the end of the scope, also when an exception leaves it. Copying is
// deleted because two owners would close the same number twice.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// Streams `frames` Data frames of `words` words, numbered as an acquisition would number them.
void stream(int fd, std::uint32_t frames, std::uint32_t words) {
    // The words and marks are filled once and reused by each frame, so the sender spends its time
    // on encoding and sending rather than on making data.
    std::vector<std::uint32_t> w(words), m(words);
    for (std::uint32_t i = 0; i < words; ++i) {
        w[i] = 0xA0000000u | i;
        // The mark steps every 100 words and starts again at 0 in each frame: words 0..99 carry 0,
        // 100..199 carry 1, and word 2047 carries 20.
        m[i] = i / 100;
    }
    // A batch of frames per send, like a server that writes what it owes at once.
    constexpr std::uint32_t kBatch = 16;
    std::vector<std::byte> out;
    // The last batch may be short: 20 frames go out as 0..15 and then 16..19, which is why the
    // inner loop also tests k against frames.
    for (std::uint32_t f = 0; f < frames; f += kBatch) {
        out.clear();
        for (std::uint32_t k = f; k < frames && k < f + kBatch; ++k) {
            // The second argument counts the words before this frame, so frame 3 of 2048 words
            // starts at 6144. It is widened first because a long stream can pass 32 bits.
            wire::encode_data(k, std::uint64_t{k} * words, w.data(), m.data(), words, out);
        }
        bench::SendAll(fd, out);
    }
}

// Listens from construction on, so a client may connect before the server thread has reached
// accept; the backlog holds the connection until then.
struct Listener {
    Fd fd{::socket(AF_INET, SOCK_STREAM, 0)};
    std::uint16_t port = 0;
    Listener() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(kLoopback);
        if (::bind(fd.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(fd.fd, 1) != 0) {
            throw std::runtime_error("cannot listen");
        }
        // The bind above asked for port 0, so the kernel chose a free one; only getsockname tells
        // which.
        socklen_t len = sizeof a;
        ::getsockname(fd.fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Returns bytes per second for a reader that only counts what arrives and decodes nothing. The
// clock starts after connect, so setting up the connection is not measured.
double run_raw(std::uint32_t frames, std::uint32_t words) {
    Listener l;
    std::thread server([&] {
        Fd c(::accept(l.fd.fd, nullptr, nullptr));
        stream(c.fd, frames, words);
    });
    Fd s(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(kLoopback);
    a.sin_port = htons(l.port);
    if (::connect(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        throw std::runtime_error("connect failed");
    }
    // Headers are part of the total, since the loop below counts raw bytes off the socket.
    const std::size_t total = std::size_t{frames} * (wire::kHeaderSize + wire::kDataHeaderSize +
                                                     words * wire::kDataWordSize);
    std::vector<std::byte> buf(1 << 20);
    std::size_t got = 0;
    const auto t0 = std::chrono::steady_clock::now();
    while (got < total) {
        const ssize_t n = ::recv(s.fd, buf.data(), buf.size(), 0);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    const double t = seconds_since(t0);
    server.join();
    return static_cast<double>(got) / t;
}

double run_client(std::uint32_t frames, std::uint32_t words) {
    Listener l;
    std::thread server([&] {
        Fd c(::accept(l.fd.fd, nullptr, nullptr));
        bench::AnswerOpening(c.fd, 100.0);
        stream(c.fd, frames, words);
        // Stay until the client has read everything and left.
        std::byte b;
        while (::recv(c.fd, &b, 1, 0) > 0) {
        }
    });
    Ltr11Record m;
    LTR11_Init(&m);
    // The order of these calls matters: AnswerOpening picks its replies by position, not by what
    // the request says.
    if (LTR11_Open(&m, kLoopback, l.port, "BENCH", 1) != 0 || LTR11_SetADC(&m) != 0 ||
        LTR11_Start(&m) != 0) {
        throw std::runtime_error("client could not open the module");
    }
    const std::uint64_t total = std::uint64_t{frames} * words;
    constexpr std::uint32_t kBlock = 100001; // the tool's buffer size
    std::vector<std::uint32_t> data(kBlock), marks(kBlock);
    std::uint64_t got = 0;
    const auto t0 = std::chrono::steady_clock::now();
    while (got < total) {
        // The last request is cut to what is left, so it does not ask for more than the server
        // streams. With full reads, 204800 words go as 100001, 100001 and 4798.
        const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(kBlock, total - got));
        const int32_t n = LTR_Recv(&m.Connection, data.data(), marks.data(), want, 10000);
        if (n <= 0) {
            std::fprintf(stderr, "LTR_Recv: %s\n", LTR_GetErrorString(n));
            break;
        }
        got += static_cast<std::uint64_t>(n);
    }
    const double t = seconds_since(t0);
    // Must come before the join: the server thread stays in recv until this end of the connection
    // closes.
    LTR11_Close(&m);
    server.join();
    // Spreads the frame's headers over its words, so the client's rate is in wire bytes like the
    // raw one and the two can be divided.
    const double bytes_per_word = (wire::kHeaderSize + wire::kDataHeaderSize +
                                   static_cast<double>(words) * wire::kDataWordSize) /
                                  words;
    return static_cast<double>(got) * bytes_per_word / t;
}

} // namespace

int main(int argc, char** argv) {
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 512.0;
    const std::uint32_t words = argc > 2 ? static_cast<std::uint32_t>(std::atoi(argv[2])) : 2048;
    // A text that atoi cannot read gives 0 and is refused here, before words becomes a divisor
    // below.
    if (words == 0 || words > wire::kMaxDataWordsPerFrame || megabytes <= 0) {
        std::fprintf(stderr, "usage: ltr_recv_bench [MEGABYTES] [WORDS_PER_FRAME <= %u]\n",
                     wire::kMaxDataWordsPerFrame);
        return 2;
    }
    // Eight bytes a word, headers left out: 512 MB at 2048 words makes 512e6 / 16384 = 31250
    // frames.
    const auto frames = static_cast<std::uint32_t>(megabytes * 1e6 / (words * 8.0));
    try {
        const double raw = run_raw(frames, words);
        const double client = run_client(frames, words);
        const double ratio = client / raw;
        std::printf("frames %u x %u words (%.0f MB)\n", frames, words, megabytes);
        std::printf("raw socket      %8.1f MB/s\n", raw / 1e6);
        std::printf("LTR_Recv        %8.1f MB/s  (%.1f Mwords/s)\n", client / 1e6, client / 8e6);
        bench::Target("ltr_recv.client_vs_raw_socket", ratio, ">=", 0.5);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ltr_recv_bench: %s\n", e.what());
        return 2;
    }
}
