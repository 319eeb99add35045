// How fast the emulated LTR11 makes the (data, mark) pairs of Data frames, without a socket: the
// emulator's side of the unpaced receive path. Frames of the largest size into one reused
// buffer, for the receive-path benchmark's configuration, the CPU benchmark's four channels and a
// full 32-entry channel table.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "bench_report.h"
#include "crateemu/word_source.h"
#include "wire/codec.h"

namespace {

void figure(const std::string& name, double value, const char* unit) {
    std::printf("FIGURE %-44s %14.4g %s\n", name.c_str(), value, unit);
    std::fflush(stdout);
}

// CPU time of this thread: on a shared machine, time spent waiting for a core is no cost.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Words per second of CPU time, the best of trials of about 0.1 s of frames each.
double words_per_second(const std::vector<std::uint8_t>& table, std::int32_t prescaler,
                        std::int32_t divider, int sync_type) {
    crateemu::CrateDefinition crate = crateemu::default_scenario().crates.front();
    crateemu::AdcSettings s;
    s.channel_count = static_cast<std::int32_t>(table.size());
    std::copy(table.begin(), table.end(), s.channel_table.begin());
    s.prescaler = prescaler;
    s.divider = divider;
    const crateemu::PulseTrain train(*crate.sync_input);
    crateemu::SyncTimeline timeline;
    timeline.set_type(0, sync_type);
    crateemu::WordSource src(s, crate, crateemu::MarkCursor(timeline, train), 0);
    std::vector<std::byte> frame(wire::kDataFrameOverhead +
                                 std::size_t{wire::kMaxDataWordsPerFrame} * wire::kDataWordSize);
    std::uint32_t sequence = 0;
    std::uint64_t checksum = 0;
    // The best of several short trials: the machine is shared, and a trial that another
    // process interrupted says nothing about the production.
    double best = 0;
    for (int trial = 0; trial < 9; ++trial) {
        const std::uint64_t before = src.produced();
        const double t0 = cpu_seconds();
        double elapsed = 0;
        while (elapsed < 0.1) {
            for (int i = 0; i < 20; ++i) {
                const auto pairs = wire::encode_data_header(sequence++, src.produced(),
                                                            wire::kMaxDataWordsPerFrame, frame);
                src.generate_pairs(wire::kMaxDataWordsPerFrame, pairs.data());
                checksum += std::to_integer<std::uint64_t>(pairs[pairs.size() / 2]);
            }
            elapsed = cpu_seconds() - t0;
        }
        best = std::max(best, static_cast<double>(src.produced() - before) / elapsed);
    }
    if (checksum == 1) {
        std::printf("(checksum %llu)\n", static_cast<unsigned long long>(checksum));
    }
    return best;
}

} // namespace

int main() {
    // Unpaced, the emulator must make words well ahead of what a loopback socket carries
    // (about 300 M words/s of 8 bytes) for the receive path to be measured, not the producer.
    const double one = words_per_second({0x20}, 1, 37, 6);
    figure("word_source.one_sine_channel_words_per_s", one, "words/s");
    bench::Target("word_source.one_sine_channel_M_words_per_s", one / 1e6, ">=", 500);
    figure("word_source.four_channels_words_per_s",
           words_per_second({0x20, 0x21, 0x22, 0x23}, 8, 4, 1), "words/s");
    std::vector<std::uint8_t> all;
    for (unsigned i = 0; i < 32; ++i) {
        all.push_back(static_cast<std::uint8_t>(((i % 4) << 6) | 0x20 | i));
    }
    figure("word_source.thirty_two_channels_words_per_s", words_per_second(all, 64, 74, 3),
           "words/s");
    return 0;
}
