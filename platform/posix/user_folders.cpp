/*
 * Finds the user's base folders from the environment, with the home folder as the fallback, and
 * makes missing folders. An empty string stands for "not known" all the way up, from home()
 * through baseFolder() to userFolder(). Pictures takes one step more: it finds the Config folder
 * first, then looks in user-dirs.dirs there.
 */
#include "platform/user_folders.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

#include "platform/log.hpp"

namespace korvanix::platform {

namespace {

// HOME counts only when absolute; otherwise the password database's entry for the real user id is
// tried.
std::string home() {
  const char* value = std::getenv("HOME");
  if (value != nullptr && value[0] == '/') return value;
  const passwd* entry = ::getpwuid(::getuid());
  if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') return entry->pw_dir;
  return {};
}

// An absolute setting, or `fallback` under the home folder.
std::string baseFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  const std::string homeFolder = home();
  return homeFolder.empty() ? std::string() : homeFolder + "/" + fallback;
}

// The value of XDG_PICTURES_DIR in user-dirs.dirs: "$HOME/..." or an
// absolute path, in double quotes; empty when it says nothing usable.
std::string fromUserDirs(const std::string& file, const std::string& homeFolder) {
  std::ifstream in(file);
  std::string line;
  std::string found;
  constexpr std::string_view NAME = "XDG_PICTURES_DIR=\"";
  while (std::getline(in, line)) {
    // The size check keeps the closing quote apart from the opening one: a line that is just NAME
    // also ends in a quote, and the length taken below would wrap around.
    if (line.rfind(NAME, 0) != 0 || line.size() < NAME.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(NAME.size(), line.size() - NAME.size() - 1);
    if (value.rfind("$HOME", 0) == 0) {
      if (homeFolder.empty()) continue;
      value = homeFolder + value.substr(5);
    }
    // A later usable line replaces an earlier one; a value with a backslash is passed over, since
    // escapes are not decoded here.
    if (!value.empty() && value[0] == '/' && value.find('\\') == std::string::npos) found = value;
  }
  return found;
}

// Slashes at the end don't count: "/a/b/" gives "/a", "/a" gives "/", and "a" gives ".".
std::string parentOf(const std::string& folder) {
  const std::size_t slash = folder.find_last_not_of('/') == std::string::npos
                                ? std::string::npos
                                : folder.rfind('/', folder.find_last_not_of('/'));
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : folder.substr(0, slash);
}

}  // namespace

std::string userFolder(UserFolder which) {
  switch (which) {
    case UserFolder::Data:
      return baseFolder("XDG_DATA_HOME", ".local/share");
    case UserFolder::Config:
      return baseFolder("XDG_CONFIG_HOME", ".config");
    case UserFolder::State:
      return baseFolder("XDG_STATE_HOME", ".local/state");
    case UserFolder::Pictures: {
      const std::string homeFolder = home();
      const std::string config = userFolder(UserFolder::Config);
      if (!config.empty()) {
        const std::string named = fromUserDirs(config + "/user-dirs.dirs", homeFolder);
        if (!named.empty()) return named;
      }
      return homeFolder.empty() ? std::string() : homeFolder + "/Pictures";
    }
  }
  return {};
}

std::string whyNoUserFolder() {
  return "no home folder is known";
}

bool makeFolders(const std::string& folder, std::string& error) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    error = printable(folder) + ": is not a folder";
    return false;
  }
  if (errno != ENOENT) {
    error = printable(folder) + ": " + std::strerror(errno);
    return false;
  }
  const std::string parent = parentOf(folder);
  // Parents are made first, by recursion that stops at the first folder that exists; the
  // comparison ends it at ".", which is its own parent.
  if (parent != folder && !makeFolders(parent, error)) return false;
  // EEXIST is no failure: another process may have made the folder since the stat above.
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    error = printable(folder) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace korvanix::platform
