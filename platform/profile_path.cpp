#include "platform/profile_path.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace korvanix::platform {

std::string userProfilePath() {
  std::string base;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && dataHome[0] == '/') {
    base = dataHome;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      const passwd* entry = ::getpwuid(::getuid());
      home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    base = std::string(home != nullptr ? home : ".") + "/.local/share";
  }
  return base + "/korvanix/" + PROFILE_FILE_NAME;
}

}  // namespace korvanix::platform
