// Playing in the window, always recorded, and watching a recorded run there.
#pragma once
#include <string>

#include "platform/platform.hpp"

namespace korvanix::sdl {

class SdlPlatform;

// Shows the replay at `path` on `machine` at its recorded pace, with sound
// and a strip below the game's screen (time, speed, position, events);
// keys pause, step, change the speed and seek, a click on the strip seeks
// there, F1 lists the keys. Played to its end, the last frame is held with
// a line saying how the play ended, until Esc, a close or a stop signal
// (or a seek back, which plays on). Returns 0 (watched to the end as
// recorded, or left), 3 when the run, watched to its end, parts from its
// recording, 2 for a damaged replay, 1 when it cannot be read or shown.
int watchInWindow(SdlPlatform& machine, const std::string& path);

}  // namespace korvanix::sdl
