// The profile's file on disk: what a save may replace, what it must leave
// alone, and what saves killed half-way leave behind.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "platform/profile_file.hpp"

namespace korvanix::platform {
namespace {

namespace fs = std::filesystem;

const std::string OLD = "1\n2\n3\n4\n5\n";
const std::string NEW = "9\n9\n9\n9\n9\n";

void write(const std::string& path, const std::string& text, mode_t mode = 0644) {
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
  }
  ::chmod(path.c_str(), mode);
}

std::string read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

mode_t modeOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

class ProfileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvanix-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    path_ = (folder_ / "korvanixqd.sav").string();
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(folder_, ignored);
  }

  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder_)) out.insert(entry.path().filename());
    return out;
  }

  fs::path folder_;
  std::string path_;
};

// --- what stands at the profile's path -------------------------------------------

struct Target {
  const char* name;
  // Lays the thing down at `path` in `folder`; false when this machine cannot.
  std::function<bool(const std::string& path, const fs::path& folder)> make;
  bool replaced;
  const char* says;  // in the error when refused
};

bool makeFifo(const std::string& path, const fs::path&) {
  return ::mkfifo(path.c_str(), 0644) == 0;
}

bool makeSocket(const std::string& path, const fs::path&) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
  path.copy(address.sun_path, path.size());
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// A device node of our own (the null device's numbers), never a real /dev entry.
bool makeDevice(const std::string& path, const fs::path&) {
  return ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
}

class ProfileTargetTest : public ProfileFileTest, public ::testing::WithParamInterface<Target> {};

TEST_P(ProfileTargetTest, OnlyAWritableRegularFileIsReplaced) {
  const Target& target = GetParam();
  if (!target.make(path_, folder_)) GTEST_SKIP() << "cannot make a " << target.name << " here";
  const mode_t before = modeOf(path_);
  const std::set<std::string> namesBefore = names();
  std::string error;
  const bool replaced = replaceProfileText(path_, NEW, error);
  EXPECT_EQ(replaced, target.replaced) << error;
  EXPECT_EQ(names(), namesBefore) << "a file was added or lost beside the profile";
  EXPECT_EQ(modeOf(path_), before) << "what stands at the path changed its kind or mode";
  if (target.replaced) {
    EXPECT_EQ(read(path_), NEW);
  } else {
    EXPECT_NE(error.find(path_), std::string::npos) << error;
    EXPECT_NE(error.find(target.says), std::string::npos) << error;
  }
}

// Asking first says what the replace would do, and changes nothing.
TEST_P(ProfileTargetTest, AskingFirstAgreesAndTouchesNothing) {
  const Target& target = GetParam();
  if (!target.make(path_, folder_)) GTEST_SKIP() << "cannot make a " << target.name << " here";
  const mode_t before = modeOf(path_);
  const std::set<std::string> namesBefore = names();
  std::string error;
  EXPECT_EQ(checkReplaceable(path_, error), target.replaced) << error;
  EXPECT_EQ(names(), namesBefore) << "asking left or took a file beside the profile";
  EXPECT_EQ(modeOf(path_), before);
  if (target.replaced) {
    EXPECT_EQ(read(path_), OLD) << "asking wrote the file";
  } else {
    EXPECT_NE(error.find(target.says), std::string::npos) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ProfileTargetTest,
    ::testing::Values(Target{"writable_file",
                             [](const std::string& p, const fs::path&) {
                               write(p, OLD, 0640);
                               return true;
                             },
                             true, ""},
                      Target{"group_writable_file",
                             [](const std::string& p, const fs::path&) {
                               write(p, OLD, 0664);
                               return true;
                             },
                             true, ""},
                      Target{"mode_000",
                             [](const std::string& p, const fs::path&) {
                               write(p, OLD, 0000);
                               return true;
                             },
                             false, "read-only"},
                      Target{"mode_0444",
                             [](const std::string& p, const fs::path&) {
                               write(p, OLD, 0444);
                               return true;
                             },
                             false, "read-only"},
                      Target{"dangling_link",
                             [](const std::string& p, const fs::path& f) {
                               return ::symlink((f / "gone").c_str(), p.c_str()) == 0;
                             },
                             false, "link to nothing"},
                      Target{"link_to_a_folder",
                             [](const std::string& p, const fs::path& f) {
                               fs::create_directory(f / "inner");
                               return ::symlink((f / "inner").c_str(), p.c_str()) == 0;
                             },
                             false, "not a regular file"},
                      Target{"folder",
                             [](const std::string& p, const fs::path&) {
                               return fs::create_directory(p);
                             },
                             false, "not a regular file"},
                      Target{"fifo", makeFifo, false, "not a regular file"},
                      Target{"socket", makeSocket, false, "not a regular file"},
                      Target{"device_node", makeDevice, false, "not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProfileFileTest, ThroughALinkTheTargetIsReplacedAndTheLinkKept) {
  fs::create_directory(folder_ / "real");
  const std::string real = (folder_ / "real" / "standing.txt").string();
  write(real, OLD, 0600);
  ASSERT_EQ(::symlink(real.c_str(), path_.c_str()), 0);
  std::string error;
  ASSERT_TRUE(replaceProfileText(path_, NEW, error)) << error;
  EXPECT_TRUE(S_ISLNK(modeOf(path_)));
  EXPECT_EQ(read(real), NEW);
  EXPECT_EQ(modeOf(real) & 07777, 0600u);
  EXPECT_EQ(fs::read_symlink(path_), real);
}

TEST_F(ProfileFileTest, ANewProfileGetsTheUmasksModeAndItsFolders) {
  const std::string deep = (folder_ / "a" / "b" / "korvanixqd.sav").string();
  const mode_t saved = ::umask(027);
  std::string error;
  const bool ok = replaceProfileText(deep, NEW, error);
  ::umask(saved);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(read(deep), NEW);
  EXPECT_EQ(modeOf(deep) & 07777, 0640u);
}

TEST_F(ProfileFileTest, AFailedReplaceLeavesTheOldFileAndNoTemporary) {
  write(path_, OLD);
  // A file where the folder should be: nothing can be made beside it.
  const std::string blocked = (folder_ / "korvanixqd.sav" / "x.sav").string();
  std::string error;
  EXPECT_FALSE(replaceProfileText(blocked, NEW, error));
  EXPECT_EQ(read(path_), OLD);
  EXPECT_EQ(names(), (std::set<std::string>{"korvanixqd.sav"}));
}

// --- temporaries of saves killed half-way -------------------------------------------

long deadProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST_F(ProfileFileTest, StaleTemporariesOfDeadSavesAreRemovedAndNothingElse) {
  write(path_, OLD);
  const std::string dead = ".korvanixqd.sav.saving." + std::to_string(deadProcess()) + ".a1B2c3";
  const std::string live = ".korvanixqd.sav.saving." + std::to_string(::getppid()) + ".zzzzzz";
  const std::set<std::string> kept = {"korvanixqd.sav",         "korvanixqd.sav.backup",
                                      "korvanixqd.sav.a1B2c3",  live,
                                      ".korvanixqd.sav.saving", ".other.sav.saving.1.abcdef"};
  for (const std::string& name : kept) {
    if (name != "korvanixqd.sav") write((folder_ / name).string(), "x");
  }
  write((folder_ / dead).string(), "");
  removeStaleSaves(path_);
  EXPECT_EQ(names(), kept);
}

struct NameCase {
  const char* name;
  bool ours;
};

class SaveTemporaryNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SaveTemporaryNameTest, OnlyOurShapeMatches) {
  long pid = 0;
  EXPECT_EQ(isSaveTemporary(GetParam().name, "korvanixqd.sav", pid), GetParam().ours);
}

INSTANTIATE_TEST_SUITE_P(Names, SaveTemporaryNameTest,
                         ::testing::Values(NameCase{".korvanixqd.sav.saving.123.AbC123", true},
                                           NameCase{".korvanixqd.sav.saving.1.000000", true},
                                           NameCase{"korvanixqd.sav.saving.123.AbC123", false},
                                           NameCase{".korvanixqd.sav.saving.123.AbC12", false},
                                           NameCase{".korvanixqd.sav.saving.123.AbC1234", false},
                                           NameCase{".korvanixqd.sav.saving..AbC123", false},
                                           NameCase{".korvanixqd.sav.saving.12a.AbC123", false},
                                           NameCase{".korvanixqd.sav.saving.123.AbC-23", false},
                                           NameCase{".korvanixqd.sav.backup", false},
                                           NameCase{"korvanixqd.sav.AbC123", false},
                                           NameCase{".korvanixqd.savX.saving.1.AbC123", false}));

}  // namespace
}  // namespace korvanix::platform
