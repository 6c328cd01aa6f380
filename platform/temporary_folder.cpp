#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "platform/folder.hpp"

// Through std::filesystem on every system; the names go in and out as
// UTF-8, which Windows otherwise reads in its ANSI code page.
namespace korvanix::platform {

namespace fs = std::filesystem;

namespace {

std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path fromUtf8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

bool makeTemporaryFolder(const std::string& prefix, std::string& folder, std::string& error) {
  std::error_code failure;
  const fs::path base = fs::temp_directory_path(failure);
  if (failure) {
    error = "no temporary folder: " + failure.message();
    return false;
  }
  // A name nobody else holds: creating the folder is what claims it.
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / fromUtf8(prefix + std::to_string(entropy()));
    if (fs::create_directory(candidate, failure)) {
      folder = utf8(candidate);
      return true;
    }
    if (failure) {
      error = utf8(candidate) + ": " + failure.message();
      return false;
    }
  }
  error = "no free name for a temporary folder";
  return false;
}

void removeFolderTree(const std::string& folder) {
  std::error_code ignored;
  fs::remove_all(fromUtf8(folder), ignored);
}

}  // namespace korvanix::platform
