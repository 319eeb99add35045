// The watch's Prometheus metrics. A module's figures go to its ModuleMetrics; with
// --metrics-listen a MetricsExporter serves them at /metrics, else the figures go nowhere.
// Whether this build can serve them at all is chosen by CMake: metrics_prometheus.cpp where
// prometheus-cpp exists, metrics_unavailable.cpp elsewhere (Windows).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "watch/watchtally.h"

namespace check {

// False where the build has no exporter: --metrics-listen is then refused.
bool MetricsAvailable();
// Why, for that refusal.
const char* MetricsUnavailableReason();

class ModuleMetrics {
public:
    virtual ~ModuleMetrics() = default;
    virtual void ChangeSeen(std::int32_t words, double epochSeconds) = 0;
    // After ChangeSeen, for a counted change: the value, the statistics' MIN and MAX since the
    // module was opened, and whether the value lies outside the expected band.
    virtual void ChangeCounted(std::int32_t words, std::int32_t min, std::int32_t max,
                               bool outside) = 0;
    virtual void WordsReceived(std::int64_t words) = 0;
    virtual void Fault(FaultKind kind) = 0;
    // Opened again after a fault: MIN and MAX start over, so they are absent until the next
    // counted change.
    virtual void Reopened() = 0;
    // Opened (the first time or again), at `epochSeconds`: the marks are awaited from then.
    virtual void Opened(double epochSeconds) = 0;
    virtual void Up(bool up) = 0;
};

// Figures of a watch without --metrics-listen.
class NoMetrics : public ModuleMetrics {
public:
    void ChangeSeen(std::int32_t, double) override {}
    void ChangeCounted(std::int32_t, std::int32_t, std::int32_t, bool) override {}
    void WordsReceived(std::int64_t) override {}
    void Fault(FaultKind) override {}
    void Reopened() override {}
    void Opened(double) override {}
    void Up(bool) override {}
};

struct MetricsSettings {
    std::optional<std::int32_t> Expect;
    std::int32_t Tolerance = 0;
    std::vector<double> Buckets; // empty: no histogram
};

struct ModuleLabels {
    std::string Crate;
    std::int32_t Slot = 0;
    std::string SyncType; // SyncTypeLabel()
    // Seconds between changes where the sync type and the rate give it.
    std::optional<double> ExpectedIntervalS;
};

// "sec_up" for "SEC. UP": lower case, full stops dropped, blanks as '_'; "unchanged" without
// --sync.
std::string SyncTypeLabel(const std::optional<std::int32_t>& syncType);

class MetricsExporter {
public:
    virtual ~MetricsExporter() = default;
    // "127.0.0.1:9464": where it listens, the port the system chose for port 0.
    virtual std::string Where() const = 0;
    // The series of one module, which live as long as the exporter.
    virtual ModuleMetrics& AddModule(const ModuleLabels& labels) = 0;
};

// Listens on HOST:PORT (a loopback address when only a port is given); throws std::runtime_error
// with the reason when it cannot.
std::unique_ptr<MetricsExporter> StartMetrics(const std::string& listen,
                                              const MetricsSettings& settings);

} // namespace check
