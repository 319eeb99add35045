// A build without prometheus-cpp (Windows): the watch runs, --metrics-listen is refused before
// it starts.
#include <stdexcept>

#include "watch/metrics.h"

namespace check {

bool MetricsAvailable() {
    return false;
}

const char* MetricsUnavailableReason() {
    return "this build serves no metrics (it was made without prometheus-cpp)";
}

std::unique_ptr<MetricsExporter> StartMetrics(const std::string&, const MetricsSettings&) {
    throw std::runtime_error(std::string("--metrics-listen: ") + MetricsUnavailableReason());
}

} // namespace check
