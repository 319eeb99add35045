/*
 * Hands the help text its POSIX signal names and metrics flag.
 */
#include "system/systemhelp.h"

namespace check {

const SystemHelp& ThisSystemHelp() {
    static constexpr SystemHelp help{"SIGINT, SIGTERM, SIGHUP", true};
    return help;
}

} // namespace check
