// SIGINT, SIGTERM and SIGHUP, caught for the whole desktop run: each asks
// the window to close (the close path keeps the play), and each takes down
// whatever message box is up at the time.
#pragma once

namespace korvanix::platform {

// From now until releaseStopSignals() a stop signal is noted, not obeyed.
void catchStopSignals();
// The handlers from before catchStopSignals() back.
void releaseStopSignals();
// The last stop signal noted, 0 for none; safe from any thread.
int stopSignalNoted();

}  // namespace korvanix::platform
