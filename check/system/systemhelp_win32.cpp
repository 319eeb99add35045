#include "system/systemhelp.h"

namespace check {

// No metrics exporter is built for Windows.
const SystemHelp& ThisSystemHelp() {
    static constexpr SystemHelp help{
        "Ctrl-C, Ctrl-Break, or the event ltr11-synch-check-stop-<pid> set", false};
    return help;
}

} // namespace check
