// The price of `ltr11-synch-check --watch` on one full crate (an LTR021 and 15 LTR11 at the
// module's fastest clock, 394.7 kHz each), /metrics scraped every second, against
//   - a fixed run of the check on the same modules for the same time, and
//   - a plain reader: this program again, receiving the same 15 streams through the client
//     library (one thread per module, quarter-second requests) and discarding the words.
// Each is a process of its own whose CPU time (every thread's, from wait4) is what counts; the
// three run one after the other in each round, each round starting with the next of them, and a
// ratio is the median of the rounds' own ratios, so that a busy moment of the machine moves one
// round, not the result. Then the memory of a watch of one module fed unpaced: RSS after 10^9
// words against RSS after 10^7.
//
// The ratios are taken in each run's steady part (CPU per second from 3 s after its start to 1 s
// before its end: a watch opens each module on a connection of its own, a fixed run lists the
// crate once); the whole runs' CPU is printed beside them.
//
//   check_watch_cost_bench [SECONDS=15] [ROUNDS=3] [RSS_WORDS=1e9]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_report.h"
#include "loopback.h"
#include "ltr021api.h"
#include "ltr11api.h"
#include "ltrapi.h"
#include "processes.h"
#include "program_run.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using bench::Run;

constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr const char* kCrate = "BENCH01";
constexpr int kFirstSlot = 2;
constexpr int kModules = 15;
// 15 MHz / (1 x (37 + 1)): the fastest clock below 400 kHz, one channel.
constexpr int kPrescaler = 1;
constexpr int kDivider = 37;
constexpr int kWordsPerSecond = 15000000 / (kPrescaler * (kDivider + 1));

// One HTTP/1.0 GET on 127.0.0.1:port; the body, empty when anything failed.
std::string HttpGet(std::uint16_t port, const std::string& path) {
    bench::Fd fd(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd.get() < 0 || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        return {};
    }
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        return {};
    }
    std::string reply;
    char buffer[65536];
    for (ssize_t n; (n = ::recv(fd.get(), buffer, sizeof buffer, 0)) > 0;) {
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    const auto body = reply.find("\r\n\r\n");
    return body == std::string::npos ? std::string{} : reply.substr(body + 4);
}

// The sum of a metric's samples over all its label sets.
double SumOf(const std::string& exposition, const std::string& name) {
    double sum = 0;
    std::istringstream lines(exposition);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(name, 0) == 0 && line.size() > name.size() &&
            (line[name.size()] == '{' || line[name.size()] == ' ')) {
            sum += std::strtod(line.c_str() + line.rfind(' ') + 1, nullptr);
        }
    }
    return sum;
}

// GET /metrics every second on a thread of its own, as a Prometheus would; remembers the words
// the last scrape counted.
class Scraper {
public:
    explicit Scraper(std::uint16_t port)
        : thread_([this, port] {
              while (!stop_.load()) {
                  const std::string body = HttpGet(port, "/metrics");
                  if (!body.empty()) {
                      ++scrapes_;
                      words_.store(SumOf(body, "ltr11_synch_words_received_total"));
                  }
                  for (int i = 0; i < 20 && !stop_.load(); ++i) {
                      std::this_thread::sleep_for(50ms);
                  }
              }
          }) {}
    ~Scraper() {
        stop_.store(true);
        thread_.join();
    }
    int Scrapes() const { return scrapes_.load(); }
    double Words() const { return words_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> scrapes_{0};
    std::atomic<double> words_{0};
    std::thread thread_;
};

std::uint16_t PortAfter(const std::string& address) {
    return static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
}

long RssKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

// The crate's marks from its sync input, set once before the runs, which therefore leave the sync
// type as it is: every module of a watch applying --sync at its open would contend for the one
// LTR021 and start late, measuring less than the whole crate.
void SetSecondMarks(std::uint16_t port) {
    Ltr021Record unit{};
    LTR021_Init(&unit);
    const std::int32_t opened = LTR021_Open(&unit, kLoopback, port, kCrate);
    const std::int32_t set =
        opened == LTR_OK ? LTR021_SetCrateSyncType(&unit, LTR021_SYNC_SEC_UP) : opened;
    LTR021_Close(&unit);
    if (set != LTR_OK) {
        throw std::runtime_error("cannot set the crate's sync type: status " + std::to_string(set));
    }
}

std::vector<std::string> CheckArguments(std::uint16_t port, int seconds) {
    std::vector<std::string> argv = {SYNCH_CHECK_PATH,
                                     "--server",
                                     "127.0.0.1:" + std::to_string(port),
                                     "--crate",
                                     kCrate,
                                     "--all-slots",
                                     "--prescaler",
                                     std::to_string(kPrescaler),
                                     "--divider",
                                     std::to_string(kDivider),
                                     "--duration",
                                     std::to_string(seconds) + "s",
                                     "--quiet"};
    return argv;
}

// The plain reader's process: opens the crate's LTR11 as the check configures them, receives
// for `seconds` and throws the words away. Exits 0 when every module delivered at least half
// the words its rate owes.
int ReaderMain(std::uint16_t port, double seconds) {
    std::vector<Ltr11Record> modules(kModules);
    for (int i = 0; i < kModules; ++i) {
        Ltr11Record& m = modules[static_cast<std::size_t>(i)];
        LTR11_Init(&m);
        if (LTR11_Open(&m, kLoopback, port, kCrate, static_cast<std::uint16_t>(kFirstSlot + i)) !=
            LTR_OK) {
            std::fprintf(stderr, "reader: cannot open slot %d\n", kFirstSlot + i);
            return 1;
        }
        m.StartMode = 0;
        m.InputMode = 2;
        m.ChannelCount = 1;
        m.AdcMode = 0;
        m.ChannelTable[0] = 0x20;
        m.Prescaler = kPrescaler;
        m.Divider = kDivider;
        if (LTR11_SetADC(&m) != LTR_OK || LTR11_Start(&m) != LTR_OK) {
            std::fprintf(stderr, "reader: slot %d refused its start\n", kFirstSlot + i);
            return 1;
        }
    }
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(seconds));
    std::vector<long long> words(kModules, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kModules; ++i) {
        threads.emplace_back([&, i] {
            const std::uint32_t request = kWordsPerSecond / 4;
            std::vector<std::uint32_t> data(request);
            std::vector<std::uint32_t> marks(request);
            auto& m = modules[static_cast<std::size_t>(i)];
            while (Clock::now() < until) {
                const std::int32_t n =
                    LTR_Recv(&m.Connection, data.data(), marks.data(), request, 250);
                if (n < 0) {
                    return;
                }
                words[static_cast<std::size_t>(i)] += n;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    int status = 0;
    for (int i = 0; i < kModules; ++i) {
        auto& m = modules[static_cast<std::size_t>(i)];
        LTR11_Stop(&m);
        LTR11_Close(&m);
        if (static_cast<double>(words[static_cast<std::size_t>(i)]) <
            0.5 * kWordsPerSecond * seconds) {
            std::fprintf(stderr, "reader: slot %d received only %lld words\n", kFirstSlot + i,
                         words[static_cast<std::size_t>(i)]);
            status = 1;
        }
    }
    return status;
}

// What a process costs while it runs steadily: the CPU seconds per second of all its threads
// between `from_s` and `to_s` after it started, leaving out the opening of the modules and the
// end of the run.
struct Cost {
    double WholeS = 0;      // CPU seconds of the whole run, from its start to its exit
    double SteadyShare = 0; // CPU seconds per second in the steady part
};

double SteadyShare(pid_t pid, Clock::time_point started, double from_s, double to_s) {
    const auto at = [&](double s) {
        return started +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    };
    std::this_thread::sleep_until(at(from_s));
    const double c0 = bench::CpuSecondsOf(pid);
    const auto t0 = Clock::now();
    std::this_thread::sleep_until(at(to_s));
    const double c1 = bench::CpuSecondsOf(pid);
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    return (c1 - c0) / elapsed;
}

// The steady part of a run of `seconds`: from 3 s after its start to 1 s before its end.
constexpr double kSteadyFromS = 3;
constexpr double kSteadyBeforeEndS = 1;

struct Round {
    Cost Watch;
    Cost Fixed;
    Cost Reader;
    int Scrapes = 0;
};

// CPU seconds of a watch of the crate for `seconds`, scraped every second.
Cost MeasureWatch(std::uint16_t port, int seconds, int& scrapes) {
    auto argv = CheckArguments(port, seconds);
    const std::vector<std::string> watching = {"--watch",
                                               "--metrics-listen",
                                               "127.0.0.1:0",
                                               "--expect",
                                               std::to_string(kWordsPerSecond),
                                               "--tolerance",
                                               "2"};
    argv.insert(argv.end(), watching.begin(), watching.end());
    const auto started = Clock::now();
    Run watch(argv);
    const auto address = watch.WaitForLine("metrics on ", 30s);
    if (!address) {
        throw std::runtime_error("the watch did not say where its metrics are:\n" + watch.Output());
    }
    Cost cost;
    {
        Scraper scraper(PortAfter(*address));
        cost.SteadyShare =
            SteadyShare(watch.Pid(), started, kSteadyFromS, seconds - kSteadyBeforeEndS);
        cost.WholeS = watch.Wait();
        scrapes = scraper.Scrapes();
        // The last scrape came within a second of the end; most of the crate's words by then.
        const double owed = static_cast<double>(kWordsPerSecond) * kModules * (seconds - 2);
        if (scraper.Words() < 0.8 * owed) {
            throw std::runtime_error("the watch received only " + std::to_string(scraper.Words()) +
                                     " words of " + std::to_string(owed) + ":\n" + watch.Output());
        }
    }
    if (!watch.ExitedZero()) {
        throw std::runtime_error("the watch failed:\n" + watch.Output());
    }
    return cost;
}

Cost MeasureFixed(std::uint16_t port, int seconds) {
    auto argv = CheckArguments(port, seconds);
    argv.emplace_back("--summary-only");
    argv.emplace_back("--skip");
    argv.emplace_back("5");
    const auto started = Clock::now();
    Run fixed(argv);
    Cost cost;
    cost.SteadyShare = SteadyShare(fixed.Pid(), started, kSteadyFromS, seconds - kSteadyBeforeEndS);
    cost.WholeS = fixed.Wait();
    // Exit 1 is a verdict (a count outside the band); anything else is a run that did not run.
    if (!fixed.ExitedWith(0) && !fixed.ExitedWith(1)) {
        throw std::runtime_error("the fixed run failed:\n" + fixed.Output());
    }
    return cost;
}

Cost MeasureReader(const char* self, std::uint16_t port, int seconds) {
    const auto started = Clock::now();
    Run reader({self, "--reader", std::to_string(port), std::to_string(seconds)});
    Cost cost;
    cost.SteadyShare =
        SteadyShare(reader.Pid(), started, kSteadyFromS, seconds - kSteadyBeforeEndS);
    cost.WholeS = reader.Wait();
    if (!reader.ExitedZero()) {
        throw std::runtime_error("the plain reader failed");
    }
    return cost;
}

// RSS of a watch of one module fed as fast as it reads, after `small` and after `large` words.
void MeasureMemory(double small, double large) {
    testsupport::Child emulator({CRATE_EMULATOR_PATH, "--listen", "127.0.0.1:0", "--speed", "0",
                                 "--scenario", ONE_CRATE_SCENARIO, "--quiet"});
    const std::uint16_t port = bench::ListeningPort(emulator);
    SetSecondMarks(port);
    Run watch({SYNCH_CHECK_PATH, "--server", "127.0.0.1:" + std::to_string(port), "--crate", kCrate,
               "--slot", std::to_string(kFirstSlot), "--prescaler", std::to_string(kPrescaler),
               "--divider", std::to_string(kDivider), "--watch", "--metrics-listen", "127.0.0.1:0",
               "--quiet"});
    const auto address = watch.WaitForLine("metrics on ", 30s);
    if (!address) {
        throw std::runtime_error("the unpaced watch did not say where its metrics are:\n" +
                                 watch.Output());
    }
    const std::uint16_t metrics = PortAfter(*address);
    const auto t0 = Clock::now();
    const auto words_now = [&] {
        return SumOf(HttpGet(metrics, "/metrics"), "ltr11_synch_words_received_total");
    };
    // Sampled often enough to catch the small mark closely: RSS at 10^7 is taken as soon as the
    // count has passed it.
    long rss_small = -1;
    double at_small = 0;
    double words = 0;
    while ((words = words_now()) < small) {
        if (Clock::now() - t0 > 120s) {
            throw std::runtime_error("the unpaced watch did not reach 1e7 words");
        }
        std::this_thread::sleep_for(10ms);
    }
    rss_small = RssKiB(watch.Pid());
    at_small = words;
    while ((words = words_now()) < large) {
        if (Clock::now() - t0 > 1800s) {
            throw std::runtime_error("the unpaced watch did not reach the large count in 30 min");
        }
        std::this_thread::sleep_for(500ms);
    }
    const long rss_large = RssKiB(watch.Pid());
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    watch.Terminate();
    watch.Wait();
    bench::Figure("watch_memory.words_at_first_sample", at_small, "words");
    bench::Figure("watch_memory.words_at_second_sample", words, "words");
    bench::Figure("watch_memory.words_per_second_unpaced", words / elapsed, "words/s");
    bench::Figure("watch_memory.rss_at_first_sample", static_cast<double>(rss_small), "KiB");
    bench::Figure("watch_memory.rss_at_second_sample", static_cast<double>(rss_large), "KiB");
    bench::Target("watch_memory.rss_growth_kib", static_cast<double>(rss_large - rss_small),
                  "<=", 1024);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--reader") == 0) {
        return ReaderMain(static_cast<std::uint16_t>(std::atoi(argv[2])), std::atof(argv[3]));
    }
    const int seconds = argc > 1 ? std::max(6, std::atoi(argv[1])) : 15;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const double rss_words = argc > 3 ? std::atof(argv[3]) : 1e9;
    try {
        testsupport::Child emulator({CRATE_EMULATOR_PATH, "--listen", "127.0.0.1:0", "--speed", "1",
                                     "--scenario", ONE_CRATE_SCENARIO, "--quiet"});
        const std::uint16_t port = bench::ListeningPort(emulator);
        SetSecondMarks(port);
        std::vector<Round> results;
        for (int r = 0; r < rounds; ++r) {
            Round round;
            const char* order[3] = {};
            for (int i = 0; i < 3; ++i) {
                switch ((r + i) % 3) {
                case 0:
                    round.Watch = MeasureWatch(port, seconds, round.Scrapes);
                    order[i] = "watch";
                    break;
                case 1:
                    round.Fixed = MeasureFixed(port, seconds);
                    order[i] = "fixed";
                    break;
                default:
                    round.Reader = MeasureReader(argv[0], port, seconds);
                    order[i] = "reader";
                    break;
                }
            }
            std::printf("round %d (%s, %s, %s): CPU of the whole run in s (steady %% of a core): "
                        "watch %.3f (%.2f), fixed %.3f (%.2f), reader %.3f (%.2f); %d scrapes; "
                        "steady watch/fixed %.3f, watch/reader %.3f\n",
                        r + 1, order[0], order[1], order[2], round.Watch.WholeS,
                        100 * round.Watch.SteadyShare, round.Fixed.WholeS,
                        100 * round.Fixed.SteadyShare, round.Reader.WholeS,
                        100 * round.Reader.SteadyShare, round.Scrapes,
                        round.Watch.SteadyShare / round.Fixed.SteadyShare,
                        round.Watch.SteadyShare / round.Reader.SteadyShare);
            std::fflush(stdout);
            results.push_back(round);
        }
        const auto median = [&](Cost Round::*which, double Cost::*figure) {
            std::vector<double> v;
            for (const Round& r : results) {
                v.push_back(r.*which.*figure);
            }
            return bench::Median(v);
        };
        const auto median_ratio = [&](Cost Round::*over, Cost Round::*under, double Cost::*figure) {
            std::vector<double> v;
            for (const Round& r : results) {
                v.push_back(r.*over.*figure / (r.*under.*figure));
            }
            return bench::Median(v);
        };
        const double w = median(&Round::Watch, &Cost::SteadyShare);
        const double f = median(&Round::Fixed, &Cost::SteadyShare);
        const double p = median(&Round::Reader, &Cost::SteadyShare);
        const double w_whole = median(&Round::Watch, &Cost::WholeS);
        const double f_whole = median(&Round::Fixed, &Cost::WholeS);
        const double p_whole = median(&Round::Reader, &Cost::WholeS);
        bench::Figure("watch_cost.words_per_second",
                      static_cast<double>(kWordsPerSecond) * kModules, "words/s");
        bench::Figure("watch_cost.run_s", seconds, "s");
        bench::Figure("watch_cost.load_average", bench::LoadAverage(), "");
        bench::Figure("watch_cost.watch_whole_run_cpu", w_whole, "s");
        bench::Figure("watch_cost.fixed_whole_run_cpu", f_whole, "s");
        bench::Figure("watch_cost.reader_whole_run_cpu", p_whole, "s");
        bench::Figure("watch_cost.watch_over_fixed_whole_run",
                      median_ratio(&Round::Watch, &Round::Fixed, &Cost::WholeS), "");
        bench::Figure("watch_cost.watch_over_reader_whole_run",
                      median_ratio(&Round::Watch, &Round::Reader, &Cost::WholeS), "");
        bench::Figure("watch_cost.watch_steady_percent_of_a_core", 100 * w, "%");
        bench::Figure("watch_cost.fixed_steady_percent_of_a_core", 100 * f, "%");
        bench::Figure("watch_cost.reader_steady_percent_of_a_core", 100 * p, "%");
        bench::Target("watch_cost.watch_over_fixed_run",
                      median_ratio(&Round::Watch, &Round::Fixed, &Cost::SteadyShare), "<=", 1.1);
        bench::Target("watch_cost.watch_over_plain_reader",
                      median_ratio(&Round::Watch, &Round::Reader, &Cost::SteadyShare), "<=", 2.0);
        bench::Target("watch_cost.fixed_run_over_plain_reader",
                      median_ratio(&Round::Fixed, &Round::Reader, &Cost::SteadyShare), "<=", 2.0);
        if (rss_words > 0) {
            MeasureMemory(1e7, rss_words);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "check_watch_cost_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
