// Every play kept, the part each backend shares: the few lines kept beside
// a play's replay (the date, the length, the final score, how it ended,
// which play it is and when it was kept), how a run's plays went, read from
// the state around each pass, and which plays stay: the last KEEP_LAST and
// the best KEEP_BEST by final score. The files themselves are the
// backends' to write.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "replay/play_ending.hpp"
#include "replay/replay_file.hpp"

namespace korvanix::replay {

inline constexpr std::size_t KEEP_LAST = 20;
inline constexpr std::size_t KEEP_BEST = 10;

struct PlayAbout {
  std::string name;            // NAME of NAME.replay and NAME.about in the folder
  std::string date;            // "2026-12-17 07:49:04", local time, when the play began
  std::uint64_t lengthMs = 0;  // on the play's clock, as its replay's
  std::int64_t score = 0;
  std::string ending;  // endingWords(): "EXIT", "traced", "closed during a play"...
  // Which play it is (0 in lines written before plays were named), and
  // when it was last kept (seconds since 1970, UTC): what "newest" means.
  PlayIdentity play;
  std::uint64_t keptSeconds = 0;
  // Not the game's: a replay that lies in the folder without lines of ours
  // beside it, or a link. Listed, never removed.
  bool foreign = false;
  bool damaged = false;
  std::string damage;  // why, when damaged or foreign
};

// The about lines of a play, and back; false when any is missing or
// ill-formed (the name is not among them). The play and kept lines are
// read when there; lines written before they were need none.
std::string aboutText(const PlayAbout& about);
bool readAbout(std::string_view text, PlayAbout& about);
// "2026-12-17 07:49:04" and "20261217-074904" (a play's name) for a play
// started at `secondsSinceEpoch`, in local time.
std::string playDate(std::uint64_t secondsSinceEpoch);
std::string playStamp(std::uint64_t secondsSinceEpoch);
// Puts the plays newest first: by when each was last kept, then by name.
void sortNewestFirst(std::vector<PlayAbout>& plays);
// Of the game's plays, newest first, the names of those that go: all but
// the last KEEP_LAST and the KEEP_BEST best (of equal scores the newer);
// a damaged play is among the last or goes; `justKept` never goes, however
// its time sorts (a clock that ran ahead once).
std::vector<std::string> playsToLetGo(const std::vector<PlayAbout>& newestFirst,
                                      std::string_view justKept = {});

}  // namespace korvanix::replay
