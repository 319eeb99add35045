// What --help says differently on each system (systemhelp_posix.cpp, systemhelp_win32.cpp): how
// a watch is asked to stop, and whether this system's build offers the metrics options.
#pragma once

namespace check {

struct SystemHelp {
    // The stop requests a watch takes, as the help names them.
    const char* StopRequests;
    // --metrics-listen and --buckets are offered; elsewhere they are left out of the help
    // (--metrics-listen is refused with the reason, --buckets has nothing to shape).
    bool MetricsOptions;
};

const SystemHelp& ThisSystemHelp();

} // namespace check
