// Runs crate-emulator as a child, reads one acquisition from it for a few seconds and reports
// the child's CPU time per second of wall time (from wait4) and the words that arrived.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <asio.hpp>

#include "ltrapidefine.h"
#include "wire/codec.h"

extern char** environ;

namespace {

void figure(const char* name, double value, const char* unit) {
    std::printf("FIGURE %-44s %14.4g %s\n", name, value, unit);
    std::fflush(stdout);
}

void ratio(const char* name, double value, const char* relation, double target) {
    const bool met = relation[0] == '>' ? value >= target : value <= target;
    std::printf("RATIO  %-44s %14.3f target %s %g %s\n", name, value, relation, target,
                met ? "met" : "NOT MET");
    std::fflush(stdout);
}

struct Child {
    pid_t pid = -1;
    std::uint16_t port = 0;
};

void stop(pid_t pid, int sig, rusage* usage) {
    kill(pid, sig);
    int status = 0;
    wait4(pid, &status, 0, usage);
}

Child spawn(const std::string& speed) {
    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string path = CRATE_EMULATOR_PATH;
    std::vector<std::string> args = {path, "--listen", "127.0.0.1:0", "--quiet", "--speed", speed};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    Child c;
    const int rc = posix_spawn(&c.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start " + path);
    }
    std::string line;
    char ch = 0;
    while (read(out[0], &ch, 1) == 1 && ch != '\n') {
        line += ch;
    }
    close(out[0]);
    const auto colon = line.rfind(':');
    if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos) {
        stop(c.pid, SIGKILL, nullptr);
        throw std::runtime_error("no ready line: " + line);
    }
    c.port = static_cast<std::uint16_t>(std::atoi(line.c_str() + colon + 1));
    return c;
}

class Reader {
public:
    explicit Reader(std::uint16_t port) : socket_(io_) {
        socket_.connect({asio::ip::make_address("127.0.0.1"), port});
    }
    template <typename Reply>
    Reply request(wire::Message m) {
        asio::write(socket_, asio::buffer(wire::encode({++id_, std::move(m)})));
        for (;;) {
            auto frame = next();
            auto msg = wire::decode_payload(frame.header, frame.payload);
            if (wire::ok(msg) && std::holds_alternative<Reply>(std::get<wire::Message>(msg))) {
                return std::get<Reply>(std::get<wire::Message>(msg));
            }
        }
    }
    wire::FrameAssembler::Frame next() {
        for (;;) {
            auto f = assembler_.next();
            if (!wire::ok(f)) {
                throw std::runtime_error("broken stream");
            }
            if (auto& frame = std::get<std::optional<wire::FrameAssembler::Frame>>(f)) {
                return *frame;
            }
            const std::size_t n = socket_.read_some(asio::buffer(buffer_));
            assembler_.feed(std::span<const std::byte>(buffer_.data(), n));
        }
    }
    // Words of Data frames read until `seconds` have passed; checks the sequence.
    std::uint64_t drain(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        std::uint64_t words = 0;
        std::uint32_t sequence = 0;
        while (std::chrono::steady_clock::now() < end) {
            auto frame = next();
            auto view = wire::decode_data_view(frame.header, frame.payload);
            if (!wire::ok(view)) {
                throw std::runtime_error("not a Data frame during the run");
            }
            const auto& v = std::get<wire::DataView>(view);
            if (v.sequence != sequence++ || v.first_word != words) {
                throw std::runtime_error("sequence broken");
            }
            words += v.count;
        }
        return words;
    }

private:
    asio::io_context io_;
    asio::ip::tcp::socket socket_;
    wire::FrameAssembler assembler_;
    std::array<std::byte, 1 << 16> buffer_{};
    std::uint32_t id_ = 0;
};

struct Run {
    double cpu_s;
    double wall_s;
    std::uint64_t words;
};

Run run(const std::string& speed, std::int32_t prescaler, std::int32_t divider, double seconds) {
    const auto t0 = std::chrono::steady_clock::now();
    Child child = spawn(speed);
    std::uint64_t words = 0;
    try {
        Reader r(child.port);
        if (r.request<wire::HelloReply>(wire::Hello{}).status != LTR_OK) {
            throw std::runtime_error("hello refused");
        }
        wire::Serial serial{};
        const std::string s = "EMU000001";
        std::copy(s.begin(), s.end(), serial.begin());
        if (r.request<wire::ModuleOpened>(wire::OpenModule{wire::ModuleKind::Ltr11, serial, 2})
                .status != LTR_OK) {
            throw std::runtime_error("open refused");
        }
        wire::SetAdc adc;
        adc.channel_count = 4;
        for (std::size_t i = 0; i < 4; ++i) {
            adc.channel_table[i] = static_cast<std::uint8_t>(0x20 | i);
        }
        adc.prescaler = prescaler;
        adc.divider = divider;
        if (r.request<wire::AdcReply>(adc).status != LTR_OK ||
            r.request<wire::StatusReply>(wire::StartAcquisition{}).status != LTR_OK) {
            throw std::runtime_error("start refused");
        }
        words = r.drain(seconds);
    } catch (...) {
        stop(child.pid, SIGKILL, nullptr); // no emulator left behind on the port
        throw;
    }
    rusage usage{};
    stop(child.pid, SIGTERM, &usage);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    return {cpu, wall, words};
}

} // namespace

int main() {
    try {
        // Prescaler 1, divider 37: 394.7 kHz, the fastest clock under the 400 kHz limit.
        const Run paced = run("1", 1, 37, 5.0);
        figure("emulator paced 394.7 kHz words/s", static_cast<double>(paced.words) / 5.0, "1/s");
        figure("emulator paced 394.7 kHz CPU", 100.0 * paced.cpu_s / paced.wall_s, "% of a core");
        ratio("emulator paced CPU share of a core (%)", 100.0 * paced.cpu_s / paced.wall_s,
              "<=", 2.0);
        const Run unpaced = run("0", 1, 37, 3.0);
        figure("emulator unpaced words/s", static_cast<double>(unpaced.words) / 3.0, "1/s");
        // Below 100 %: the emulator waited for this reader, which then set the pace.
        figure("emulator unpaced CPU", 100.0 * unpaced.cpu_s / unpaced.wall_s, "% of a core");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "emulator_cpu_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
