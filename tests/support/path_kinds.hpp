// What can stand where a player's file should be, and what a save must do
// with each: one table for every file saved the profile's way (the profile,
// the desktop settings, a replay's profile), so they cannot drift apart.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace korvanix::testing {

namespace fs = std::filesystem;

inline const std::string OLD_TEXT = "1\n2\n3\n4\n5\n";

inline void writeFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
  }
  ::chmod(path.c_str(), mode);
}

inline std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct PathKind {
  const char* name;
  // Lays the thing down in `folder` and gives the path the save is asked to
  // write; empty when this machine cannot make it.
  std::function<std::string(const fs::path& folder)> make;
  bool replaced;      // a save writes the new text there
  bool nothingThere;  // no file or link stands at the path yet
  bool readable;      // a file whose text can be read is there
  const char* says;   // in the error when refused
};

// A temporary folder of the test's own, removed whole at the end.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "korvanix-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Everything under a folder, links not followed: kind, mode, and the text
// of each regular file (or where a link points).
using Tree = std::map<std::string, std::pair<mode_t, std::string>>;

inline Tree treeOf(const fs::path& folder) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0) continue;
    std::string content;
    if (S_ISREG(info.st_mode)) content = readFile(entry.path());
    if (S_ISLNK(info.st_mode)) content = fs::read_symlink(entry.path()).string();
    tree[fs::relative(entry.path(), folder).string()] = {info.st_mode, content};
  }
  return tree;
}

namespace path_kinds {

inline std::string profileIn(const fs::path& folder) {
  return (folder / "korvanixqd.sav").string();
}

inline std::string fileWithMode(const fs::path& folder, mode_t mode) {
  const std::string path = profileIn(folder);
  writeFile(path, OLD_TEXT, mode);
  return path;
}

inline std::string linkTo(const fs::path& folder, const fs::path& target) {
  const std::string path = profileIn(folder);
  return ::symlink(target.c_str(), path.c_str()) == 0 ? path : std::string();
}

// A device node of our own (the null device's numbers), never a real /dev entry.
inline bool makeDevice(const std::string& path) {
  return ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
}

inline std::string socketAt(const fs::path& folder) {
  const std::string path = profileIn(folder);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof address.sun_path) return {};
  path.copy(address.sun_path, path.size());
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok ? path : std::string();
}

}  // namespace path_kinds

inline const std::vector<PathKind>& pathKinds() {
  using namespace path_kinds;
  // name, make, replaced, nothing there, readable, what a refusal says
  static const std::vector<PathKind> kinds = {
      {"nothing", [](const fs::path& f) { return profileIn(f); }, true, true, false, ""},
      {"missing_folders",
       [](const fs::path& f) { return (f / "a" / "b" / "korvanixqd.sav").string(); }, true, true,
       false, ""},
      {"mode_0640", [](const fs::path& f) { return fileWithMode(f, 0640); }, true, false, true, ""},
      {"mode_0644", [](const fs::path& f) { return fileWithMode(f, 0644); }, true, false, true, ""},
      {"group_writable", [](const fs::path& f) { return fileWithMode(f, 0664); }, true, false, true,
       ""},
      {"mode_0444", [](const fs::path& f) { return fileWithMode(f, 0444); }, false, false, true,
       "read-only"},
      {"mode_0000", [](const fs::path& f) { return fileWithMode(f, 0000); }, false, false, false,
       "read-only"},
      // Writable, never readable: what it holds was never seen.
      {"mode_0200", [](const fs::path& f) { return fileWithMode(f, 0200); }, false, false, false,
       "cannot be read"},
      {"foreign_0444",
       [](const fs::path& f) {
         const std::string path = fileWithMode(f, 0444);
         return ::chown(path.c_str(), 65534, 65534) == 0 ? path : std::string();
       },
       false, false, true, "read-only"},
      {"hard_link",
       [](const fs::path& f) {
         const std::string path = fileWithMode(f, 0644);
         return ::link(path.c_str(), (f / "other-name.sav").c_str()) == 0 ? path : std::string();
       },
       true, false, true, ""},
      {"link_to_a_file",
       [](const fs::path& f) {
         fs::create_directory(f / "real");
         writeFile((f / "real" / "standing.txt").string(), OLD_TEXT, 0600);
         return linkTo(f, f / "real" / "standing.txt");
       },
       true, false, true, ""},
      {"link_to_a_0444_file",
       [](const fs::path& f) {
         writeFile((f / "target.sav").string(), OLD_TEXT, 0444);
         return linkTo(f, f / "target.sav");
       },
       false, false, true, "read-only"},
      {"dangling_link", [](const fs::path& f) { return linkTo(f, f / "gone"); }, false, false,
       false, "link to nothing"},
      {"link_to_a_folder",
       [](const fs::path& f) {
         fs::create_directory(f / "inner");
         return linkTo(f, f / "inner");
       },
       false, false, false, "not a regular file"},
      {"link_to_a_device",
       [](const fs::path& f) {
         return makeDevice((f / "device").string()) ? linkTo(f, f / "device") : std::string();
       },
       false, false, false, "not a regular file"},
      {"empty_folder",
       [](const fs::path& f) {
         return fs::create_directory(profileIn(f)) ? profileIn(f) : std::string();
       },
       false, false, false, "not a regular file"},
      {"fifo",
       [](const fs::path& f) {
         return ::mkfifo(profileIn(f).c_str(), 0644) == 0 ? profileIn(f) : std::string();
       },
       false, false, false, "not a regular file"},
      {"socket", [](const fs::path& f) { return socketAt(f); }, false, false, false,
       "not a regular file"},
      {"device_node",
       [](const fs::path& f) { return makeDevice(profileIn(f)) ? profileIn(f) : std::string(); },
       false, false, false, "not a regular file"},
  };
  return kinds;
}

inline std::string pathKindName(const ::testing::TestParamInfo<PathKind>& info) {
  return info.param.name;
}

// Saves `text` at a path of the given kind with `save` (which gives the
// error when it refuses), and checks that it did what the table says and
// nothing else: a refusal leaves every file as it was and names the path
// and why; a replace writes the text, keeps the mode of what was there and
// leaves no temporary.
inline void expectSaveFollowsTheTable(
    const PathKind& kind, const std::string& text,
    const std::function<bool(const std::string& path, std::string& error)>& save) {
  TemporaryFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string path = kind.make(folder.path());
  if (path.empty()) GTEST_SKIP() << "cannot make a " << kind.name << " here";
  const Tree before = treeOf(folder.path());
  std::string error;
  const bool replaced = save(path, error);
  ASSERT_EQ(replaced, kind.replaced) << error;
  const Tree after = treeOf(folder.path());
  if (!kind.replaced) {
    EXPECT_EQ(after, before) << "a refused save changed something";
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(kind.says), std::string::npos) << error;
    return;
  }
  EXPECT_EQ(readFile(path), text);
  const std::string real = fs::canonical(path).string();
  for (const auto& [name, entry] : after) {
    EXPECT_EQ(name.find(".saving."), std::string::npos) << "a temporary was left: " << name;
  }
  for (const auto& [name, entry] : before) {
    const auto now = after.find(name);
    ASSERT_NE(now, after.end()) << name << " went missing";
    EXPECT_EQ(now->second.first, entry.first) << name << " changed its kind or mode";
    // The file written is a new one: another hard link keeps the old text.
    if ((folder.path() / name).string() != real) {
      EXPECT_EQ(now->second.second, entry.second) << name << " changed";
    }
  }
}

}  // namespace korvanix::testing
