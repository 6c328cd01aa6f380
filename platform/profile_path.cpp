#include "platform/profile_path.hpp"

#include <string_view>

#include "platform/profile_lock.hpp"
#include "platform/user_folders.hpp"

namespace korvanix::platform {

std::string userProfilePath() {
  const std::string data = userFolder(UserFolder::Data);
  // Without any home, beside wherever we were started, as before.
  return (data.empty() ? std::string("./.local/share") : data) + "/korvanix/" + PROFILE_FILE_NAME;
}

std::string keptPlayPath(const std::string& profilePath) {
  const std::string state = userFolder(UserFolder::State);
  // The lock's path names the file itself, whatever name it was given.
  const std::string lock = profileLockPath(profilePath);
  if (!state.empty() && lock == profileLockPath(userProfilePath())) {
    return state + "/korvanix/kept.replay";
  }
  constexpr std::string_view LOCK_END = ".lock";
  return lock.substr(0, lock.size() - LOCK_END.size()) + ".kept.replay";
}

}  // namespace korvanix::platform
