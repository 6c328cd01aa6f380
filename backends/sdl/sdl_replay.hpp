// Recording a run in the window, and watching a recorded one there.
#pragma once
#include <string>

#include "platform/platform.hpp"

namespace korvanix::sdl {

// Plays the game on `machine` as usual, recording the run; at the end the
// replay replaces the file at `path` whole. SIGINT or SIGTERM stop the run
// between two passes, and the replay is still written, marked unfinished.
// Returns the game's exit code, 128 + the signal, or 1 when the replay
// could not be written. A `savesRefused` reason (another copy of the game
// owns the profile) is told to the player, and no save writes the profile.
int recordInWindow(platform::Platform& machine, const std::string& path,
                   const std::string& savesRefused = {});

// Shows the replay at `path` on `machine` at its recorded pace, with sound,
// until it ends or a key, click or close stops it. Returns 0 (watched to
// the end as recorded, or stopped), 3 when the run parts from its
// recording, 2 for a damaged replay, 1 when it cannot be read.
int watchInWindow(platform::Platform& machine, const std::string& path);

}  // namespace korvanix::sdl
