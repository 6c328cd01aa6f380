#pragma once
#include <cstdint>
#include <string>

namespace korvanix::headless {

// Runs the game headless from a session script ("-" reads standard input).
// An empty profile path means the default place. Returns the exit status:
// 0 when every line ran, 2 for a script that does not check out, 1 for any
// other failure, among them a profile that another running copy holds (one
// line, before anything runs). With `keptPath`, the run keeps its play there as the
// window does: a kept play found there at start is resumed (or moved aside
// with a line when it cannot be), `close` keeps the play in progress before
// the window takes it, every 30 s of play on the script's clock bring it up
// to date, and the end of a play removes it. Without, no kept play is read
// or written, and scripts run as they always did.
int runSessionScript(const std::string& scriptPath, const std::string& profilePath,
                     const std::string& keptPath = {});

// Replays a recorded run headless and holds its end against the recording's.
// The recording's starting profile is laid down at `profilePath` (locked as
// a play's, and replacing only what a save may), or in a temporary folder
// when it is empty, so a replay never touches the player's own. A recording
// that started with no profile needs a `profilePath` where nothing is.
// `scriptPath`, when not empty, is a session script of pass, dump and shot
// lines run on the replay; `dumpEvery` > 0 prints a dump after every that
// many passes and one at the end; `rewritePath`, when not empty, gets the
// replay written again as this version writes one, once the run has matched.
// Returns 0 when the state, profile and last frame match the recording's, 3
// when the runs part, 2 for a replay or script that does not check out, 1
// for any other failure.
int runReplay(const std::string& replayPath, const std::string& profilePath,
              const std::string& scriptPath, std::uint64_t dumpEvery,
              const std::string& rewritePath = {});

}  // namespace korvanix::headless
