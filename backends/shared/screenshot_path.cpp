/*
 * Builds a screenshot name from the pictures folder and the local time, then tries numbered
 * variants until one is free.
 */
#include "backends/shared/screenshot_path.hpp"

#include "platform/folder.hpp"
#include "platform/user_folders.hpp"
#include "platform/wall_clock.hpp"

namespace korvanix::shared {

bool newScreenshotPath(std::string& path, std::string& error) {
  const std::string folder = platform::userFolder(platform::UserFolder::Pictures);
  if (folder.empty()) {
    error = "no pictures folder (" + platform::whyNoUserFolder() + ")";
    return false;
  }
  if (!platform::makeFolders(folder, error)) return false;
  const std::string base =
      folder + "/korvanix-" + platform::localStampText(platform::secondsSinceEpoch());
  // The first try has no number, the second ends in "-2.png", and the last in "-999.png".
  for (int number = 1; number < 1000; ++number) {
    path = base;
    if (number > 1) {
      path += '-';
      path += std::to_string(number);
    }
    path += ".png";
    std::string ignored;
    // Only Nothing counts as free; any other answer moves on to the next number.
    if (platform::presenceAt(path, ignored) == platform::Presence::Nothing) return true;
  }
  error = base + "-*.png: too many screenshots this second";
  return false;
}

}  // namespace korvanix::shared
