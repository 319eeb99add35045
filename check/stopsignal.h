// Ctrl-C and SIGTERM end a run early and cleanly: the handler only raises a flag that the run
// polls. A second signal of the same kind ends the program at once. SIGPIPE is ignored, so a
// closed pipe shows as a failed write.
// On Windows the console's events do the same: Ctrl-C and Ctrl-Break as SIGINT, closing the
// console, logging off and shutting down as SIGTERM. A program without a console (a test
// harness's child) is stopped by setting the named event "ltr11-synch-check-stop-<pid>".
#pragma once

namespace check {

void InstallStopSignals();
bool StopSignalled();

} // namespace check
