// What a fixed run of the check keeps per mark, with every output it writes at the end (the
// JSON document with its crate table and outside values, the plot):
//   - the program on two modules marked a thousand times a second (the crate's sync input
//     pulsing every millisecond at 3125 words a second, --expect 3 so that the values of 4
//     words lie outside the band), --json and --plot FILE.svg: the peak memory of a 10 s run and
//     of a long one, the growth per module per mark between them, and how long after
//     --duration the long one has exited (counted from its first module's start, as the
//     emulator logs it); beside it the same long run with a PNG plot, whose painting costs a
//     few tenths of a second whatever the run's length;
//   - the same keeping in this process for a week at one mark a second on 15 modules (the
//     change logs, the crate table as it is built, every output written to nowhere), which the
//     program's run would take a week to show: the peak memory of the process.
//
//   check_fixed_run_memory_bench [SECONDS=600]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_report.h"
#include "plot/plot.h"
#include "plot/plotsvg.h"
#include "program_run.h"
#include "report/cratetable.h"
#include "report/report.h"
#include "run/summary.h"

namespace {

using check::CrateTable;
using check::ModuleResult;
using check::RunContext;
using check::Summary;

// This process's peak resident memory since it started (the kernel's count per address space:
// unlike the resource usage, it starts afresh at exec).
long OwnPeakKiB() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

// Counts what is written and keeps none of it.
class Nowhere : public std::streambuf {
public:
    std::size_t Bytes() const { return bytes_; }

protected:
    int_type overflow(int_type c) override {
        ++bytes_;
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        bytes_ += static_cast<std::size_t>(n);
        return n;
    }

private:
    std::size_t bytes_ = 0;
};

struct RunFigures {
    long PeakKiB = 0;
    double MarksPerModule = 0;
    std::size_t Modules = 0;
    double EndedAfterS = 0;
    std::size_t TableMarks = 0;
    std::size_t Outside = 0;
};

// The emulator's UTC time of the first line of its log from `from` on that holds `what`, in
// seconds since the epoch.
std::optional<double> LoggedAt(const std::string& log, std::size_t from, const std::string& what) {
    const auto at = log.find(what, from);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const auto line = log.rfind('\n', at) + 1;
    // "crate-emulator: 2027-01-04T19:50:00.123Z ..."
    std::tm tm{};
    int millis = 0;
    if (std::sscanf(log.c_str() + line, "crate-emulator: %d-%d-%dT%d:%d:%d.%dZ", &tm.tm_year,
                    &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &millis) != 7) {
        return std::nullopt;
    }
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return static_cast<double>(timegm(&tm)) + millis / 1000.0;
}

double EpochS(std::chrono::system_clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// One run of `seconds` of the check on crate `crate` with every output at its end, the plot as
// `plot` (.svg or .png), started at once and measured by Figures().
class MeasuredRun {
public:
    MeasuredRun(const bench::Run& emulator, const std::string& server, const std::string& crate,
                double seconds, const std::string& extension)
        : emulator_(emulator), log_from_(emulator.Errors().size()), crate_(crate),
          seconds_(seconds), plot_("/tmp/fixed-run-memory-bench-" + std::to_string(::getpid()) +
                                   "-" + crate + extension),
          check_({SYNCH_CHECK_PATH, "--server", server, "--crate", crate, "--all-slots", "--sync",
                  "SEC. UP", "--expect", "3", "--duration",
                  std::to_string(static_cast<long>(seconds)) + "s", "--json", "--quiet", "--plot",
                  plot_}) {}
    ~MeasuredRun() { std::remove(plot_.c_str()); }

    void Wait() { check_.Wait(); }
    // Its end counted from the start of its first module, where its duration starts, as the
    // emulator logs it; nullopt when it gave no document.
    std::optional<RunFigures> Figures() const {
        nlohmann::json doc;
        try {
            doc = nlohmann::json::parse(check_.Output());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "no document from the run on %s: %s\n", crate_.c_str(), e.what());
            return std::nullopt;
        }
        const auto started =
            LoggedAt(emulator_.Errors(), log_from_, "start on " + crate_ + " slot 2");
        if (!started) {
            std::fprintf(stderr, "the emulator's log says no start on %s\n", crate_.c_str());
            return std::nullopt;
        }
        RunFigures f;
        f.PeakKiB = check_.PeakKiB();
        f.Modules = doc["modules"].size();
        for (const auto& m : doc["modules"]) {
            f.MarksPerModule += m["changes"].get<double>() / static_cast<double>(f.Modules);
        }
        f.EndedAfterS = EpochS(check_.EndedAt()) - *started - seconds_;
        f.TableMarks = doc["crate_table"]["marks"].size();
        f.Outside = doc["modules"][0]["outside"].size();
        return f;
    }

private:
    const bench::Run& emulator_;
    std::size_t log_from_;
    std::string crate_;
    double seconds_;
    std::string plot_;
    bench::Run check_;
};

bool ProgramRun(double seconds) {
    bench::Run emulator(
        {CRATE_EMULATOR_PATH, "--scenario", TWO_FAST_MODULES, "--listen", "127.0.0.1:0"}, true);
    const auto server = emulator.WaitForLine("listening on ", std::chrono::seconds(20));
    if (!server) {
        std::fprintf(stderr, "the emulator did not start\n");
        return false;
    }
    // A short run, then the long one with its plot as SVG beside one with a PNG; every document
    // is read after all have ended, so that this program stays smaller than they are (a
    // child's peak counts its parent's from before it started).
    MeasuredRun short_run(emulator, *server, "BENCH02", 10, ".svg");
    short_run.Wait();
    MeasuredRun long_run(emulator, *server, "BENCH02", seconds, ".svg");
    MeasuredRun long_png(emulator, *server, "BENCH03", seconds, ".png");
    long_run.Wait();
    long_png.Wait();
    const auto s = short_run.Figures();
    const auto l = long_run.Figures();
    const auto p = long_png.Figures();
    if (!s || !l || !p) {
        return false;
    }
    const double per_mark =
        (l->PeakKiB - s->PeakKiB) * 1024.0 /
        (static_cast<double>(l->Modules) * (l->MarksPerModule - s->MarksPerModule));
    bench::Figure("fixed_run_peak_rss_10s", static_cast<double>(s->PeakKiB) / 1024, "MiB");
    bench::Figure("fixed_run_peak_rss_long", static_cast<double>(l->PeakKiB) / 1024, "MiB");
    bench::Figure("fixed_run_long_seconds", seconds, "s");
    bench::Figure("fixed_run_long_marks_per_module", l->MarksPerModule, "marks");
    bench::Figure("fixed_run_long_crate_table_marks", static_cast<double>(l->TableMarks), "marks");
    bench::Figure("fixed_run_long_outside_values", static_cast<double>(l->Outside), "values");
    bench::Figure("fixed_run_10s_exit_after_duration", s->EndedAfterS, "s");
    bench::Figure("fixed_run_long_png_exit_after_duration", p->EndedAfterS, "s");
    bench::Figure("fixed_run_long_png_peak_rss", static_cast<double>(p->PeakKiB) / 1024, "MiB");
    bool met = bench::Target("fixed_run_growth_bytes_per_module_per_mark", per_mark, "<=", 16);
    met = bench::Target("fixed_run_exit_after_duration_s", l->EndedAfterS, "<=", 0.5) && met;
    return met;
}

bool WeekInProcess() {
    constexpr std::size_t kModules = 15;
    constexpr std::int64_t kMarks = 7 * 24 * 3600;
    constexpr std::int32_t kWords = 3125;
    const long before = OwnPeakKiB();
    std::vector<ModuleResult> modules(kModules);
    std::vector<std::int32_t> slots;
    for (std::size_t i = 0; i < kModules; ++i) {
        modules[i].Slot = static_cast<std::int32_t>(i + 2);
        modules[i].Channels = 1;
        modules[i].RateHz = kWords;
        modules[i].ReceivingAtEnd = true;
        slots.push_back(modules[i].Slot);
    }
    check::CrateTableBuilder builder(slots, std::vector<long double>(kModules, kWords));
    for (std::int64_t mark = 0; mark < kMarks; ++mark) {
        for (std::size_t i = 0; i < kModules; ++i) {
            check::ChangeRecord c;
            c.Sec = static_cast<std::uint16_t>(mark + 1);
            // Every hundredth mark a word long, outside the band.
            c.Words = mark == 0 ? 100 : kWords + (mark % 100 == 0 ? 1 : 0);
            c.Counted = mark >= 5;
            c.RunWords = (mark == 0 ? 0 : modules[i].Changes.back().RunWords) + c.Words;
            c.T = static_cast<double>(c.RunWords) / kWords;
            modules[i].Changes.push_back(c);
            builder.Add(i, c.Start, c.Sec, c.Words);
        }
    }
    const CrateTable table = std::move(builder).Finish(std::vector<bool>(kModules, true));
    RunContext context;
    context.Crate = "WEEK01";
    context.Expected = check::Expectation{kWords, 0};
    context.DurationS = static_cast<double>(kMarks);
    std::vector<Summary> summaries;
    for (const ModuleResult& m : modules) {
        summaries.push_back(check::Summarise(m, context.Expected, 5, context.DurationS));
    }
    const check::CrateVerdict verdict = check::JudgeCrate(summaries, table);
    Nowhere nowhere;
    std::ostream out(&nowhere);
    for (const Summary& s : summaries) {
        check::WriteTextSummary(out, context, s);
    }
    check::WriteCrateTable(out, table);
    check::StreamedDocument streamed;
    streamed.Write(out,
                   check::CrateDocument(context, summaries, modules, table, verdict, streamed));
    const std::string svg = check::SvgDocument(check::DrawPlot(context, modules, summaries));
    const long after = OwnPeakKiB();
    bench::Figure("week_15_modules_output_bytes", static_cast<double>(nowhere.Bytes() + svg.size()),
                  "bytes");
    bench::Figure("week_15_modules_kept_bytes_per_module_per_mark",
                  (after - before) * 1024.0 / (kModules * kMarks), "bytes");
    return bench::Target("week_15_modules_peak_rss_mib", static_cast<double>(after) / 1024,
                         "<=", 200);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--week") {
        return WeekInProcess() ? 0 : 1;
    }
    const double seconds = argc > 1 ? std::atof(argv[1]) : 600;
    const bool run = ProgramRun(seconds);
    // In a process of its own, whose peak is the week's alone.
    bench::Run week({"/proc/self/exe", "--week"});
    week.Wait();
    std::fputs(week.Output().c_str(), stdout);
    return run && week.ExitedZero() ? 0 : 1;
}
