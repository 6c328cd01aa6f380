#include "replay/replay_profile.hpp"

#include "platform/folder.hpp"
#include "platform/log.hpp"
#include "platform/profile_file.hpp"

namespace korvanix::replay {

ReplayProfile::~ReplayProfile() {
  if (folder_.empty()) return;
  platform::removeFolderTree(folder_);
}

bool ReplayProfile::prepare(const Replay& replay, const std::string& path, std::string& error) {
  path_ = path;
  if (path_.empty()) {
    if (!platform::makeTemporaryFolder("korvanix-replay-", folder_, error)) return false;
    path_ = folder_ + "/korvanixqd.sav";
  }
  if (replay.hasProfile) return platform::replaceProfileText(path_, replay.profile, error);
  // A run that started with no profile needs a place where nothing is:
  // whatever stands there is somebody's, and is never removed.
  std::string reason;
  const platform::Presence there = platform::presenceAt(path_, reason);
  if (there == platform::Presence::Something) {
    error = platform::printable(path_) +
            ": something is there already; the recording started with no profile, so it needs "
            "a path where nothing is";
    return false;
  }
  if (there == platform::Presence::Unknown) {
    error = platform::printable(path_) + ": " + reason;
    return false;
  }
  return true;
}

}  // namespace korvanix::replay
