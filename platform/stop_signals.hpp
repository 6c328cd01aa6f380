// SIGINT, SIGTERM and SIGHUP (and, where there are no signals, the console's
// Ctrl+C and close): noted, not obeyed, while a run has something to do
// first. The window's close path keeps the play and takes down whatever
// message box is up; a video export removes what it has written. A signal
// the caller ignored (nohup's hang-up) stays ignored.
#pragma once

namespace korvanix::platform {

// From now until releaseStopSignals() a stop signal is noted, not obeyed.
void catchStopSignals();
// The handlers from before catchStopSignals() back.
void releaseStopSignals();
// The last stop signal noted, 0 for none; safe from any thread.
int stopSignalNoted();
// Ends the process as the signal would have, had it not been caught (its
// exit status says which), once what it had to do is done.
[[noreturn]] void endByStopSignal(int signal);

// Past a file-size limit a write fails with EFBIG, which every writer
// reports, instead of the signal that would kill the game and lose the play.
void ignoreFileSizeSignal();

}  // namespace korvanix::platform
