// Every play kept: the window records each run that played, and keeps its
// replay in the plays folder beside a few lines about it (the date, the
// length, the final score and how it ended); of them the last 20 and the 10
// best by final score stay (replay/play_list.hpp: the page keeps its plays
// by the same rules, through these files). `korvanix --plays` lists them and `--replay
// last|best|N` watches one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "replay/play_list.hpp"

namespace korvanix::headless {

using replay::KEEP_BEST;
using replay::KEEP_LAST;
using replay::PlayAbout;

// $XDG_STATE_HOME/korvanix/plays; empty when no state folder is known.
std::string playsFolder();
// A name for a run started at `secondsSinceEpoch` (local time), unique in
// the folder at the moment it is asked.
std::string newPlayName(const std::string& folder, std::int64_t secondsSinceEpoch);
// The same from the stamp of its start ("20261217-074904").
std::string newPlayName(const std::string& folder, const std::string& stamp);
// Keeps a run's replay and what the list tells of it (`about.name` names
// the files), each by the atomic replace, then lets go of every play but
// the last KEEP_LAST and the best KEEP_BEST. False with the reason.
bool keepPlay(const std::string& folder, const std::string& replayText, const PlayAbout& about,
              std::string& error);
// The kept plays, newest first; one whose replay or about lines cannot be
// read or do not hold together is listed as damaged.
std::vector<PlayAbout> listPlays(const std::string& folder);
// "last", "best" or N (1 the newest, as --plays numbers them): the path of
// that play's replay; empty with the reason when there is none.
std::string pickPlay(const std::string& folder, const std::string& which, std::string& error);
// One line a play, numbered, as --plays prints them.
std::string formatPlays(const std::vector<PlayAbout>& plays);

}  // namespace korvanix::headless
