#include "backends/shared/settings.hpp"

#include "platform/log.hpp"
#include "platform/profile_file.hpp"
#include "platform/user_folders.hpp"

namespace korvanix::shared {

namespace {

void warn(const std::string& path, const std::string& reason) {
  platform::log("settings %s: %s", platform::printable(path).c_str(), reason.c_str());
}

// A reading error names the path already; the line names it once.
std::string withoutPath(const std::string& path, std::string error) {
  if (error.rfind(platform::printable(path) + ": ", 0) == 0) {
    error.erase(0, platform::printable(path).size() + 2);
  }
  return error;
}

}  // namespace

std::string settingsPath() {
  const std::string config = platform::userFolder(platform::UserFolder::Config);
  return config.empty() ? std::string() : config + "/korvanix/desktop.conf";
}

DesktopSettings loadSettings(const std::string& path) {
  DesktopSettings settings;
  if (path.empty()) return settings;
  // What saves killed half-way left goes first, as beside the profile.
  // (The unnamed "desktop.conf.XXXXXX" of earlier versions is left alone:
  // a player's "desktop.conf.backup" has the same shape.)
  platform::removeStaleSaves(path);
  std::string text;
  std::string error;
  switch (platform::readPlayerFile(path, text, error)) {
    case platform::ReadResult::Missing:
      break;
    case platform::ReadResult::Unreadable:
      warn(path, "cannot be read (" + withoutPath(path, error) + "), using the defaults");
      break;
    case platform::ReadResult::Read:
      if (!parseSettings(text, settings, error)) {
        warn(path, "damaged (" + error + "), using the defaults");
      }
      break;
  }
  return settings;
}

bool saveSettings(const std::string& path, const DesktopSettings& settings) {
  if (path.empty()) return false;
  // The profile's own save: only a plain file we may read and write is
  // replaced, its link, mode and owner kept.
  std::string error;
  if (platform::replaceProfileText(path, formatSettings(settings), error)) return true;
  platform::log("settings not saved: %s", error.c_str());
  return false;
}

bool keepSettings(const std::string& path, const DesktopSettings& settings) {
  if (path.empty()) return false;
  std::string text;
  std::string error;
  DesktopSettings read;
  switch (platform::readPlayerFile(path, text, error)) {
    case platform::ReadResult::Missing:
      break;
    case platform::ReadResult::Unreadable:
      warn(path,
           "not saved: it cannot be read (" + withoutPath(path, error) + "), and is left as it is");
      return false;
    case platform::ReadResult::Read:
      if (!parseSettings(text, read, error)) {
        warn(path, "not saved: it does not read as ours (" + error + "), and is left as it is");
        return false;
      }
      break;
  }
  return saveSettings(path, settings);
}

}  // namespace korvanix::shared
