// Where F12 puts its picture: the pictures folder, made when missing, and
// a name never taken twice within a second.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backends/shared/screenshot_path.hpp"

namespace korvanix::shared {
namespace {

namespace fs = std::filesystem;

// Sets the folders' variables for one test and puts back what was there.
class Environment {
 public:
  void set(const char* name, const std::optional<std::string>& value) {
    const char* before = std::getenv(name);
    saved_.push_back({name, before != nullptr ? std::optional<std::string>(before) : std::nullopt});
    put(name, value);
  }
  ~Environment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) put(it->first, it->second);
  }

 private:
  static void put(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(ScreenshotPathTest, ANewNameInThePicturesFolder) {
  std::string pattern = (fs::temp_directory_path() / "korvanix-shots-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path home = pattern;
  Environment environment;
  environment.set("HOME", home.string());
  environment.set("XDG_CONFIG_HOME", std::nullopt);

  std::string path;
  std::string error;
  ASSERT_TRUE(newScreenshotPath(path, error)) << error;
  EXPECT_TRUE(fs::is_directory(home / "Pictures")) << "the folder is made when missing";
  EXPECT_EQ(fs::path(path).parent_path(), home / "Pictures");
  EXPECT_EQ(fs::path(path).filename().string().rfind("korvanix-", 0), 0u) << path;
  EXPECT_EQ(fs::path(path).extension(), ".png");

  // A shot already taken under that name is never written over: the next
  // name of the same second is numbered (or the second has moved on).
  std::ofstream(path) << "a shot";
  std::string next;
  ASSERT_TRUE(newScreenshotPath(next, error)) << error;
  EXPECT_NE(next, path);
  EXPECT_FALSE(fs::exists(next));

  std::error_code ignored;
  fs::remove_all(home, ignored);
}

}  // namespace
}  // namespace korvanix::shared
