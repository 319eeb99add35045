// Ctrl-C and SIGTERM end a run early and cleanly: the handler only raises a flag that the run
// polls. A second signal of the same kind ends the program at once. SIGPIPE is ignored, so a
// closed pipe shows as a failed write.
#pragma once

namespace check {

void InstallStopSignals();
bool StopSignalled();

} // namespace check
