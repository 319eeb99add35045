// Ctrl-C, SIGTERM and SIGHUP end a run early and cleanly: the handler only counts the request,
// which the run polls. A second signal of the same kind ends the program at once, unless the
// program is waiting for its reader after the run (WaitingForReader), where it polls the count
// and ends by itself. SIGPIPE is ignored, so a closed pipe shows as a failed write.
// On Windows the console's events do the same: Ctrl-C and Ctrl-Break as SIGINT, closing the
// console, logging off and shutting down as SIGTERM. A program without a console (a test
// harness's child) is stopped by setting the named event "ltr11-synch-check-stop-<pid>".
#pragma once

namespace check {

void InstallStopSignals();
bool StopSignalled();
// How many stop requests have come (each signal; on Windows each console event and each setting
// of the named event).
unsigned StopRequests();
// From now on a further signal does not end the program by itself: the caller polls
// StopRequests() while it waits for a reader.
void WaitingForReader();

} // namespace check
