// CPU time of the worker and of the emulator per second of real-time acquisition at the
// module's fastest clock, the emulator paced (real time) in its own process. The worker runs
// exactly as START starts it; this process does nothing else while it is measured, so its CPU
// time is the worker's (the client library's receive included). The shares are the medians of
// several consecutive windows, so a busy moment of the machine in one window does not decide
// the figure.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "LTR11RECTHREAD.h"
#include "bench_report.h"
#include "ltr021api.h"
#include "ltr11api.h"
#include "ltrapi.h"
#include "processes.h"
#include "runstate.h"

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr int kWindows = 7;

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string Slot(int slot) {
    std::lock_guard g(*DisplayLock);
    return DisplayText[static_cast<std::size_t>(slot)];
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0; // per window
    testsupport::Child emulator(
        {CRATE_EMULATOR_PATH, "--listen", "127.0.0.1:0", "--speed", "1", "--quiet"});
    std::uint16_t port = 0;
    try {
        port = bench::ListeningPort(emulator);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the emulator did not start: %s\n", e.what());
        return 1;
    }

    Ltr021Record unit{};
    LTR021_Init(&unit);
    LTR021_Open(&unit, kLoopback, port, "EMU000001");
    LTR021_SetCrateSyncType(&unit, LTR021_SYNC_INT_SEC);
    LTR021_Close(&unit);

    LTR11_Init(&Ltr11Module);
    if (LTR11_Open(&Ltr11Module, kLoopback, port, "EMU000001", 2) != LTR_OK) {
        std::fprintf(stderr, "cannot open the emulated LTR11\n");
        return 1;
    }
    Ltr11Module.ChannelCount = 1;
    Ltr11Module.ChannelTable[0] = 0x20;
    Ltr11Module.Prescaler = 1;
    Ltr11Module.Divider = 37; // 15 MHz / 38 = 394.7 kHz, the fastest clock below 400 kHz
    if (LTR11_SetADC(&Ltr11Module) != LTR_OK) {
        std::fprintf(stderr, "the emulated LTR11 refused the configuration\n");
        return 1;
    }

    DisplayLock.emplace();
    WorkerAlive.store(true);
    Running.store(true);
    TThread::Create<LTR11THREAD>(false);

    std::this_thread::sleep_for(std::chrono::seconds(1)); // past the start and the first blocks
    std::vector<double> worker_shares, emulator_shares;
    double elapsed = 0;
    for (int window = 0; window < kWindows; ++window) {
        const double worker0 = ProcessCpuSeconds();
        const double emulator0 = bench::CpuSeconds(emulator);
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        worker_shares.push_back((ProcessCpuSeconds() - worker0) / wall);
        emulator_shares.push_back((bench::CpuSeconds(emulator) - emulator0) / wall);
        elapsed += wall;
    }
    const double worker = bench::Median(worker_shares);
    const double emulator_cpu = bench::Median(emulator_shares);
    const std::string period = Slot(PeriodSlot);
    const bool alive = Running.load();

    Running.store(false); // STOP
    while (WorkerAlive.load(std::memory_order_acquire)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    LTR11_Close(&Ltr11Module);
    DisplayLock.reset();

    if (!alive || period.empty()) {
        std::fprintf(stderr, "the acquisition did not run through the measurement\n");
        return 1;
    }
    bench::Figure("worker_cpu.channel_rate_hz", Ltr11Module.ChannelRate * 1000, "Hz");
    bench::Figure("worker_cpu.measured_s", elapsed, "s");
    bench::Figure("worker_cpu.words_between_second_marks", std::stod(period), "words");
    bench::Target("worker_cpu.worker_percent_of_a_core", worker * 100, "<=", 0.5);
    bench::Target("worker_cpu.emulator_percent_of_a_core", emulator_cpu * 100, "<=", 2.0);
    return 0;
}
