#include "backends/shared/screenshot_path.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "platform/user_folders.hpp"

namespace korvanix::shared {

bool newScreenshotPath(std::string& path, std::string& error) {
  const std::string folder = platform::userFolder(platform::UserFolder::Pictures);
  if (folder.empty()) {
    error = "no pictures folder (HOME is not set)";
    return false;
  }
  if (!platform::makeFolders(folder, error)) return false;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char stamp[32] = "";
  if (::localtime_r(&now, &local) != nullptr) {
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  }
  const std::string base = folder + "/korvanix-" + stamp;
  for (int number = 1; number < 1000; ++number) {
    path = base;
    if (number > 1) {
      path += '-';
      path += std::to_string(number);
    }
    path += ".png";
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT) return true;
  }
  error = base + "-*.png: too many screenshots this second";
  return false;
}

}  // namespace korvanix::shared
