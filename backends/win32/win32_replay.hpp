// Playing in the window, always recorded, and watching a recorded run there.
#pragma once
#include <string>

#include "platform/platform.hpp"

namespace korvanix::win32 {

class Win32Platform;

// Shows the replay at `path` on `machine` at its recorded pace, with sound
// and a strip below the game's screen (time, speed, position, events);
// keys pause, step, change the speed and seek, a click on the strip seeks
// there, F1 lists the keys. Played to its end, the last frame is held with
// a line saying how the play ended, until Esc, a close or the console's Ctrl+C
// (or a seek back, which plays on). Returns 0 (watched to the end as
// recorded, or left), 3 when the run, watched to its end, parts from its
// recording, 2 for a damaged replay, 1 when it cannot be read or shown.
int watchInWindow(Win32Platform& machine, const std::string& path);

}  // namespace korvanix::win32
