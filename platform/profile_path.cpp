#include "platform/profile_path.hpp"

#include "platform/user_folders.hpp"

namespace korvanix::platform {

std::string userProfilePath() {
  const std::string data = userFolder(UserFolder::Data);
  // Without any home, beside wherever we were started, as before.
  return (data.empty() ? std::string("./.local/share") : data) + "/korvanix/" + PROFILE_FILE_NAME;
}

}  // namespace korvanix::platform
