// Every play kept: the window and the page record each run that plays, and
// keep its replay in the plays folder beside a few lines about it (the
// date, the length, the final score, how it ended, which play it is and
// when it was kept); of them the last 20 and the 10 best by final score
// stay (replay/play_list.hpp). One play is one entry however many closes
// and resumes it took: its id finds the entry again. `korvanix --plays`
// lists them and `--replay last|best|N` watches one.
//
// The folder may be the player's own, or a link to one: only the game's
// entries (a NAME.replay and a NAME.about of ours, both plain files) are
// ever removed; anything else there is listed as not the game's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "replay/play_list.hpp"

namespace korvanix::replay {
class RecordingPlatform;
}

namespace korvanix::shared {

using replay::KEEP_BEST;
using replay::KEEP_LAST;
using replay::PlayAbout;

// $XDG_STATE_HOME/korvanix/plays; empty when no state folder is known.
std::string playsFolder();
// Keeps a run's replay and what the list tells of it, each by the atomic
// replace: in the entry that already holds the play `about.play` (a
// resumed one), else a new one named from its start, its name then in
// `about.name`. Then lets go of every entry of the game's but the last
// KEEP_LAST and the best KEEP_BEST, never the one just kept. False with the
// reason.
bool keepPlay(const std::string& folder, const std::string& replayText, PlayAbout& about,
              std::string& error);
// The run `recorder` records, kept as keepPlay keeps it: `replayText` is
// its replay so far (finished or a snapshot) of `lengthMs`; `ending` how
// its last play ended, `score` that play's score.
bool keepRun(const std::string& folder, const replay::RecordingPlatform& recorder,
             const std::string& replayText, std::uint64_t lengthMs, std::int64_t score,
             replay::PlayEnding ending, std::string& error);
// The kept plays, newest first, then the replays in the folder that are
// not the game's. Only the small about lines are read, never a replay
// whole: one that cannot be watched says so when it is.
std::vector<PlayAbout> listPlays(const std::string& folder);
// "last", "best" or N (1 the first, as --plays numbers them): the path of
// that play's replay; empty with the reason when there is none.
std::string pickPlay(const std::string& folder, const std::string& which, std::string& error);
// The replay of the play named `name` in the folder.
std::string playReplayPath(const std::string& folder, const std::string& name);
// Removes the play named `name` (its replay and its lines, plain files
// only), as a player asks from the list; false with the reason.
bool deletePlay(const std::string& folder, const std::string& name, std::string& error);
// One line a play, numbered, as --plays prints them.
std::string formatPlays(const std::vector<PlayAbout>& plays);

}  // namespace korvanix::shared
