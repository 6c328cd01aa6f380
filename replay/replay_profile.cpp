#include "replay/replay_profile.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/log.hpp"
#include "platform/profile_file.hpp"

namespace korvanix::replay {

namespace fs = std::filesystem;

ReplayProfile::~ReplayProfile() {
  if (folder_.empty()) return;
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

bool ReplayProfile::prepare(const Replay& replay, const std::string& path, std::string& error) {
  path_ = path;
  if (path_.empty()) {
    std::error_code failure;
    const fs::path base = fs::temp_directory_path(failure);
    if (failure) {
      error = "no temporary folder: " + failure.message();
      return false;
    }
    // A name nobody else holds: creating the folder is what claims it.
    std::random_device entropy;
    for (int attempt = 0; attempt < 100 && folder_.empty(); ++attempt) {
      const fs::path candidate = base / ("korvanix-replay-" + std::to_string(entropy()));
      if (fs::create_directory(candidate, failure)) folder_ = candidate.string();
      if (failure) {
        error = candidate.string() + ": " + failure.message();
        return false;
      }
    }
    if (folder_.empty()) {
      error = "no free name for a temporary folder";
      return false;
    }
    path_ = folder_ + "/korvanixqd.sav";
  }
  if (replay.hasProfile) return platform::replaceProfileText(path_, replay.profile, error);
  // A run that started with no profile needs a place where nothing is:
  // whatever stands there is somebody's, and is never removed.
  struct stat info {};
  if (::lstat(path_.c_str(), &info) == 0) {
    error = platform::printable(path_) +
            ": something is there already; the recording started with no profile, so it needs "
            "a path where nothing is";
    return false;
  }
  if (errno != ENOENT) {
    error = platform::printable(path_) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace korvanix::replay
