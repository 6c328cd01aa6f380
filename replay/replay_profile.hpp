// Where a replayed run keeps its profile: by default a folder of its own,
// made afresh and removed afterwards, so a replay never touches the player's
// standing.
#pragma once
#include <string>

#include "replay/replay_file.hpp"

namespace korvanix::replay {

class ReplayProfile {
 public:
  ReplayProfile() = default;
  ReplayProfile(const ReplayProfile&) = delete;
  ReplayProfile& operator=(const ReplayProfile&) = delete;
  ~ReplayProfile();

  // Lays the recording's starting profile down at `path` (replacing only
  // what a save may replace; for none, nothing may be there: nothing is
  // ever removed), or in a new temporary folder when `path` is empty. False
  // with the reason in `error`.
  bool prepare(const Replay& replay, const std::string& path, std::string& error);
  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
};

}  // namespace korvanix::replay
