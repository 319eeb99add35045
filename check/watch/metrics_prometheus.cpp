// The exporter on prometheus-cpp: one registry, its families made once, a module's series added
// when the module is. Counters and gauges are atomic and the families lock their own series, so
// the modules' threads write their figures directly.
#include <prometheus/counter.h>
#include <prometheus/exposer.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>
#include <stdexcept>

#include "cli/programinfo.h"
#include "synctest/hostport.h"
#include "watch/metrics.h"

namespace check {

bool MetricsAvailable() {
    return true;
}

const char* MetricsUnavailableReason() {
    return "";
}

namespace {

// Why `listen` ("A.B.C.D:PORT") cannot be bound, as the system tells a socket of our own.
std::string ListenProblem(const std::string& listen) {
    const auto colon = listen.rfind(':');
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(listen.substr(colon + 1))));
    if (inet_pton(AF_INET, listen.substr(0, colon).c_str(), &address.sin_addr) != 1) {
        return "not an IPv4 address";
    }
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        return std::strerror(errno);
    }
    const int reuse = 1; // as the HTTP library binds
    setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    // Both steps are tried because an address can be refused at listen as well as at bind. The &&
    // skips listen after a failed bind, so errno still belongs to the step that failed.
    const bool bound =
        ::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(probe, 1) == 0;
    // Saved before close, which may overwrite errno. After a successful probe the value means
    // nothing, and the branch below returns without reading it.
    const int error = errno;
    ::close(probe);
    if (bound) {
        return "the HTTP server could not start";
    }
    switch (error) {
    case EADDRINUSE:
        return "address in use";
    case EADDRNOTAVAIL:
        return "no such address on this host";
    case EACCES:
        return "permission denied";
    default:
        return std::strerror(error);
    }
}

using prometheus::Counter;
using prometheus::Family;
using prometheus::Gauge;
using prometheus::Histogram;
using prometheus::Labels;

constexpr const char* Prefix = "ltr11_synch_";

// Puts the common prefix in front of a family's name: faults_total becomes
// ltr11_synch_faults_total.
std::string Name(const char* name) {
    return std::string(Prefix) + name;
}

// Registers the metric families and keeps references to them. The registry owns the families, so
// it has to outlive this struct and the modules that add series through it; PrometheusExporter
// gets that by declaring registry_ first. A family starts without series: the labelled ones come
// later, from Add.
struct Families {
    explicit Families(prometheus::Registry& r, bool histogram)
        : Seen(prometheus::BuildCounter()
                   .Name(Name("mark_changes_seen_total"))
                   .Help("Every mark change seen")
                   .Register(r)),
          Counted(prometheus::BuildCounter()
                      .Name(Name("mark_changes_counted_total"))
                      .Help("Mark changes counted (not the first ones after each open)")
                      .Register(r)),
          Outside(prometheus::BuildCounter()
                      .Name(Name("mark_changes_outside_band_total"))
                      .Help("Counted mark changes outside --expect plus or minus --tolerance")
                      .Register(r)),
          Period(prometheus::BuildGauge()
                     .Name(Name("mark_period_words"))
                     .Help("Words between the last two mark changes")
                     .Register(r)),
          Min(prometheus::BuildGauge()
                  .Name(Name("mark_period_min_words"))
                  .Help("MIN of the counted values since the module was opened")
                  .Register(r)),
          Max(prometheus::BuildGauge()
                  .Name(Name("mark_period_max_words"))
                  .Help("MAX of the counted values since the module was opened")
                  .Register(r)),
          Expected(prometheus::BuildGauge()
                       .Name(Name("mark_period_expected_words"))
                       .Help("Expected words between mark changes (--expect)")
                       .Register(r)),
          Tolerance(prometheus::BuildGauge()
                        .Name(Name("mark_period_tolerance_words"))
                        .Help("Allowed distance from the expected words (--tolerance)")
                        .Register(r)),
          Interval(prometheus::BuildGauge()
                       .Name(Name("mark_interval_expected_seconds"))
                       .Help("Expected seconds between mark changes")
                       .Register(r)),
          Words(prometheus::BuildCounter()
                    .Name(Name("words_received_total"))
                    .Help("Data words received")
                    .Register(r)),
          Faults(prometheus::BuildCounter()
                     .Name(Name("faults_total"))
                     .Help("Faults that ended a module's receiving, by kind")
                     .Register(r)),
          Reopens(prometheus::BuildCounter()
                      .Name(Name("reopens_total"))
                      .Help("Times a module was opened again after a fault")
                      .Register(r)),
          Up(prometheus::BuildGauge()
                 .Name(Name("module_up"))
                 .Help("1 while the module is open and receiving")
                 .Register(r)),
          LastChange(prometheus::BuildGauge()
                         .Name(Name("last_mark_change_timestamp_seconds"))
                         .Help("When the last mark change was seen, seconds since the epoch")
                         .Register(r)),
          OpenedAt(prometheus::BuildGauge()
                       .Name(Name("module_opened_timestamp_seconds"))
                       .Help("When the module was last opened, seconds since the epoch")
                       .Register(r)),
          Build(prometheus::BuildGauge()
                    .Name(Name("build_info"))
                    .Help("The program's version")
                    .Register(r)) {
        // Made only when there are bucket bounds to fill; otherwise Periods stays null and
        // PrometheusModule skips its observations.
        if (histogram) {
            Periods = &prometheus::BuildHistogram()
                           .Name(Name("counted_mark_period_words"))
                           .Help("Counted words between mark changes")
                           .Register(r);
        }
    }
    Family<Counter>& Seen;
    Family<Counter>& Counted;
    Family<Counter>& Outside;
    Family<Gauge>& Period;
    Family<Gauge>& Min;
    Family<Gauge>& Max;
    Family<Gauge>& Expected;
    Family<Gauge>& Tolerance;
    Family<Gauge>& Interval;
    Family<Counter>& Words;
    Family<Counter>& Faults;
    Family<Counter>& Reopens;
    Family<Gauge>& Up;
    Family<Gauge>& LastChange;
    Family<Gauge>& OpenedAt;
    Family<Gauge>& Build;
    Family<Histogram>* Periods = nullptr;
};

// Holds one module's series and writes them. Two kinds are kept: those added in the constructor,
// whose counters export 0 from the start, and gauges made when their first value arrives, so that
// a scrape does not show a 0 that nobody measured. The pointers of the second kind are read and
// changed under lock_; the first kind needs no lock here, because which series they refer to is
// settled at construction and the metrics synchronise themselves.
class PrometheusModule : public ModuleMetrics {
public:
    PrometheusModule(Families& f, const ModuleLabels& l, const MetricsSettings& settings)
        : families_(f), labels_{{"crate", l.Crate},
                                {"slot", std::to_string(l.Slot)},
                                {"sync_type", l.SyncType}},
          seen_(f.Seen.Add(labels_)), counted_(f.Counted.Add(labels_)),
          outside_(f.Outside.Add(labels_)), words_(f.Words.Add(labels_)),
          reopens_(f.Reopens.Add(labels_)), up_(f.Up.Add(labels_)) {
        // One series per fault kind, made in advance so that each kind exports 0 before its first
        // fault and a rate over it has a starting point. The enum value is the index, so the
        // values in FaultKinds must run from 0 to its size minus 1.
        for (const FaultKind kind : FaultKinds) {
            Labels with_kind = labels_;
            with_kind.emplace("kind", FaultKindName(kind));
            faults_[static_cast<std::size_t>(kind)] = &f.Faults.Add(with_kind);
        }
        // Settings that do not change while the module is watched are written once here. Without
        // an expectation the two series are left out instead of exporting a made-up 0.
        if (settings.Expect) {
            f.Expected.Add(labels_).Set(*settings.Expect);
            f.Tolerance.Add(labels_).Set(settings.Tolerance);
        }
        if (l.ExpectedIntervalS) {
            f.Interval.Add(labels_).Set(*l.ExpectedIntervalS);
        }
        if (f.Periods != nullptr) {
            periods_ = &f.Periods->Add(labels_, Histogram::BucketBoundaries(settings.Buckets));
        }
    }

    void ChangeSeen(std::int32_t words, double epochSeconds) override {
        seen_.Increment();
        std::lock_guard guard(lock_);
        // The first change of this module makes both gauges together, so checking period_ alone is
        // enough. They stay through a reopen and go on showing the last change before the fault.
        if (period_ == nullptr) {
            period_ = &families_.Period.Add(labels_);
            last_change_ = &families_.LastChange.Add(labels_);
        }
        period_->Set(words);
        last_change_->Set(epochSeconds);
    }
    void ChangeCounted(std::int32_t words, std::int32_t min, std::int32_t max,
                       bool outside) override {
        counted_.Increment();
        if (outside) {
            outside_.Increment();
        }
        if (periods_ != nullptr) {
            periods_->Observe(words);
        }
        std::lock_guard guard(lock_);
        if (min_ == nullptr) {
            min_ = &families_.Min.Add(labels_);
            max_ = &families_.Max.Add(labels_);
        }
        min_->Set(min);
        max_->Set(max);
    }
    void WordsReceived(std::int64_t words) override {
        words_.Increment(static_cast<double>(words));
    }
    void Fault(FaultKind kind) override { faults_[static_cast<std::size_t>(kind)]->Increment(); }
    void Reopened() override {
        reopens_.Increment();
        std::lock_guard guard(lock_);
        // MIN and MAX belong to one opening, so the old series are removed and not left showing
        // figures from before the fault. Remove destroys the gauges, so both pointers must be
        // cleared; ChangeCounted then makes new ones. After an opening without counted changes
        // there is nothing to remove.
        if (min_ != nullptr) {
            families_.Min.Remove(min_);
            families_.Max.Remove(max_);
            min_ = nullptr;
            max_ = nullptr;
        }
    }
    void Opened(double epochSeconds) override {
        std::lock_guard guard(lock_);
        if (opened_ == nullptr) {
            opened_ = &families_.OpenedAt.Add(labels_);
        }
        opened_->Set(epochSeconds);
    }
    void Up(bool up) override { up_.Set(up ? 1 : 0); }

private:
    Families& families_;
    Labels labels_;
    Counter& seen_;
    Counter& counted_;
    Counter& outside_;
    Counter& words_;
    Counter& reopens_;
    Gauge& up_;
    std::array<Counter*, FaultKinds.size()> faults_{};
    Histogram* periods_ = nullptr;
    // The series that come and go.
    std::mutex lock_;
    Gauge* period_ = nullptr;
    Gauge* last_change_ = nullptr;
    Gauge* opened_ = nullptr;
    Gauge* min_ = nullptr;
    Gauge* max_ = nullptr;
};

// Ties the registry, the HTTP server and the module series together. Member order carries the
// lifetimes: the registry is built before the families that refer to it, and the server starts
// after both. On destruction the module objects go before the server, and the server before the
// families and the registry.
class PrometheusExporter : public MetricsExporter {
public:
    PrometheusExporter(const std::string& listen, const MetricsSettings& settings)
        : settings_(settings), registry_(std::make_shared<prometheus::Registry>()),
          families_(*registry_, !settings.Buckets.empty()), exposer_(Listen(listen)) {
        // The version travels as a label on a gauge fixed at 1, the usual way to publish text in a
        // numeric format.
        families_.Build.Add({{"version", std::string(ProgramVersion)}}).Set(1);
        // The exposer keeps only a weak reference to the registry, so registry_ must stay alive
        // for scrapes to find the figures.
        exposer_->RegisterCollectable(registry_);
        const synctest::HostPort asked =
            synctest::ParseHostPort(listen, {true, true, {}}).value.value_or(synctest::HostPort{});
        const std::vector<int> ports = exposer_->GetListeningPorts();
        where_ = asked.host + ":" + std::to_string(ports.empty() ? asked.port : ports.front());
    }

    std::string Where() const override { return where_; }
    ModuleMetrics& AddModule(const ModuleLabels& labels) override {
        modules_.emplace_back(families_, labels, settings_);
        return modules_.back();
    }

private:
    // Static because it runs in the initialiser list, before the object is complete. A failure
    // leaves as a runtime_error naming the address and the reason found, and StartMetrics passes
    // it on.
    static std::unique_ptr<prometheus::Exposer> Listen(const std::string& listen) {
        try {
            // One thread answers: a scrape is small and rare.
            return std::make_unique<prometheus::Exposer>(listen, 1);
        } catch (const std::exception&) {
            // The HTTP library says only that it could not bind; the system says why.
            throw std::runtime_error("cannot listen on " + listen +
                                     " for metrics: " + ListenProblem(listen));
        }
    }

    MetricsSettings settings_;
    std::shared_ptr<prometheus::Registry> registry_;
    Families families_;
    std::unique_ptr<prometheus::Exposer> exposer_;
    std::list<PrometheusModule> modules_; // stable addresses for the modules' threads
    std::string where_;
};

} // namespace

std::unique_ptr<MetricsExporter> StartMetrics(const std::string& listen,
                                              const MetricsSettings& settings) {
    return std::make_unique<PrometheusExporter>(listen, settings);
}

} // namespace check
