// Playing in the window, always recorded, and watching a recorded run there.
#pragma once
#include <string>

#include "platform/platform.hpp"

namespace korvanix::win32 {

class Win32Platform;

// Plays the game on `machine`, recording the run from its start. With a
// `keptPath`, a kept play found there is resumed on its board (or moved
// aside, with a message box, when it cannot be), and the play in progress
// is kept there whenever the window is about to lose it: closed by the
// player, a second copy's take-over, the session's end or the console's
// Ctrl+C (all the close path), and every 30 s of play. With a `recordPath`, the whole run's replay
// replaces that file at the end. A `savesRefused` reason (another copy of
// the game owns the profile) is told to the player, no save writes the
// profile and no play is kept. Returns the game's exit code, or 1 when
// the replay could not be written.
int playInWindow(Win32Platform& machine, const std::string& keptPath, const std::string& recordPath,
                 const std::string& savesRefused = {});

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
