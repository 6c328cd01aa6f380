// The profile's file on disk: what a save may replace, what it must leave
// alone, and what saves killed half-way leave behind.
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "platform/profile_file.hpp"
#include "platform/profile_lock.hpp"
#include "platform/profile_path.hpp"
#include "support/path_kinds.hpp"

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

using testing::PathKind;

class ProfilePathKindTest : public ::testing::TestWithParam<PathKind> {};

TEST_P(ProfilePathKindTest, OnlyAReadableWritableRegularFileIsReplaced) {
  testing::expectSaveFollowsTheTable(GetParam(), NEW,
                                     [](const std::string& path, std::string& error) {
                                       return replaceProfileText(path, NEW, error);
                                     });
}

// Asking first says what the replace would do, and changes nothing (but
// the folders a replace would make).
TEST_P(ProfilePathKindTest, AskingFirstAgreesAndTouchesNothing) {
  const PathKind& kind = GetParam();
  testing::TemporaryFolder folder;
  const std::string path = kind.make(folder.path());
  if (path.empty()) GTEST_SKIP() << "cannot make a " << kind.name << " here";
  const testing::Tree before = testing::treeOf(folder.path());
  std::string error;
  EXPECT_EQ(checkReplaceable(path, error), kind.replaced) << error;
  if (kind.replaced) {
    std::string text;
    EXPECT_EQ(readPlayerFile(path, text, error),
              kind.nothingThere ? ReadResult::Missing : ReadResult::Read);
    if (!kind.nothingThere) {
      EXPECT_EQ(text, OLD) << "asking wrote the file";
    }
  } else {
    EXPECT_EQ(testing::treeOf(folder.path()), before) << "asking changed something";
    EXPECT_NE(error.find(kind.says), std::string::npos) << error;
  }
}

// Reading tells a first run (nothing there) from a file that is there but
// cannot be read; only a file a save may replace is read.
TEST_P(ProfilePathKindTest, ReadingTellsMissingFromUnreadable) {
  const PathKind& kind = GetParam();
  testing::TemporaryFolder folder;
  const std::string path = kind.make(folder.path());
  if (path.empty()) GTEST_SKIP() << "cannot make a " << kind.name << " here";
  std::string text;
  std::string error;
  const ReadResult result = readPlayerFile(path, text, error);
  if (kind.nothingThere) {
    EXPECT_EQ(result, ReadResult::Missing);
  } else if (kind.replaced || std::string(kind.says) == "read-only") {
    // Read-only files are read; 0000 is unreadable as well as read-only.
    if (std::string(kind.name) == "mode_0000") {
      EXPECT_EQ(result, ReadResult::Unreadable);
    } else {
      EXPECT_EQ(result, ReadResult::Read) << error;
      EXPECT_EQ(text, OLD);
    }
  } else {
    EXPECT_EQ(result, ReadResult::Unreadable);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(kind.says), std::string::npos) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ProfilePathKindTest, ::testing::ValuesIn(testing::pathKinds()),
                         testing::pathKindName);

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

// A save in progress holds its temporary locked; one killed half-way holds
// nothing, whatever became of its process number.
TEST_F(ProfileFileTest, StaleTemporariesOfDeadSavesAreRemovedAndNothingElse) {
  write(path_, OLD);
  const std::string dead = ".korvanixqd.sav.saving." + std::to_string(deadProcess()) + ".a1B2c3";
  // Its number now belongs to another running process (the parent, here).
  const std::string reused = ".korvanixqd.sav.saving." + std::to_string(::getppid()) + ".b2C3d4";
  const std::string saving = ".korvanixqd.sav.saving." + std::to_string(::getppid()) + ".zzzzzz";
  const std::set<std::string> kept = {"korvanixqd.sav",         "korvanixqd.sav.backup",
                                      "korvanixqd.sav.a1B2c3",  saving,
                                      ".korvanixqd.sav.saving", ".other.sav.saving.1.abcdef"};
  for (const std::string& name : kept) {
    if (name != "korvanixqd.sav") write((folder_ / name).string(), "x");
  }
  write((folder_ / dead).string(), "");
  write((folder_ / reused).string(), "");
  // Another copy's save, under way: its temporary is locked.
  const int writer = ::open((folder_ / saving).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
  removeStaleSaves(path_);
  ::close(writer);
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
                                           NameCase{".korvanixqd.sav.lock", false},
                                           NameCase{"korvanixqd.sav.AbC123", false},
                                           NameCase{".korvanixqd.savX.saving.1.AbC123", false}));

// --- a file its owner may write but not read ---------------------------------------

constexpr uid_t NOBODY = 65534;

// As the player runs the game, not as root (the tests run as root in CI, so
// a child drops to nobody): neither read nor replaced, and left as it was.
// 0244 leaves read bits for others, so only the owner's own check stops it.
TEST_F(ProfileFileTest, AFileItsOwnerMayNotReadIsNeitherReadNorReplaced) {
  const bool root = ::geteuid() == 0;
  // Reachable for nobody, but nothing else of ours can be written there.
  if (root) {
    ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
  }
  for (const mode_t mode : {mode_t{0200}, mode_t{0244}}) {
    SCOPED_TRACE(mode);
    write(path_, OLD, mode);
    if (root) {
      ASSERT_EQ(::chown(path_.c_str(), NOBODY, NOBODY), 0);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (root && (::setgroups(0, nullptr) != 0 || ::setresgid(NOBODY, NOBODY, NOBODY) != 0 ||
                   ::setresuid(NOBODY, NOBODY, NOBODY) != 0)) {
        ::_exit(10);
      }
      std::string text;
      std::string error;
      if (readPlayerFile(path_, text, error) != ReadResult::Unreadable) ::_exit(11);
      if (error.find("cannot be read") == std::string::npos) ::_exit(12);
      error.clear();
      if (replaceProfileText(path_, NEW, error)) ::_exit(13);
      if (error.find("cannot be read") == std::string::npos) ::_exit(14);
      if (checkReplaceable(path_, error)) ::_exit(15);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed (10: dropping to nobody)";
    ::chmod(path_.c_str(), 0600);
    EXPECT_EQ(read(path_), OLD);
    EXPECT_EQ(names(), (std::set<std::string>{"korvanixqd.sav"}));
  }
}

// --- one process per standing ---------------------------------------------------

TEST_F(ProfileFileTest, ASecondLockOnOneProfileIsRefusedUntilTheFirstGoes) {
  ProfileLock first;
  ProfileLock second;
  std::string error;
  ASSERT_EQ(first.take(path_, error), LockResult::Held) << error;
  EXPECT_EQ(second.take(path_, error), LockResult::InUse);
  EXPECT_NE(error.find(path_ + ": in use by another running korvanix"), std::string::npos) << error;
  EXPECT_FALSE(second.held());
  first.release();
  EXPECT_EQ(second.take(path_, error), LockResult::Held) << error;
  // Beside the profile, never on it: a save replaces the profile's file.
  EXPECT_EQ(names(), (std::set<std::string>{".korvanixqd.sav.lock"}));
}

TEST_F(ProfileFileTest, ALinkAndTheFileItNamesShareOneLock) {
  fs::create_directory(folder_ / "real");
  const std::string real = (folder_ / "real" / "standing.txt").string();
  write(real, OLD);
  ASSERT_EQ(::symlink(real.c_str(), path_.c_str()), 0);
  ProfileLock throughTheLink;
  ProfileLock direct;
  std::string error;
  ASSERT_EQ(throughTheLink.take(path_, error), LockResult::Held) << error;
  EXPECT_EQ(direct.take(real, error), LockResult::InUse);
  EXPECT_TRUE(fs::exists(folder_ / "real" / ".standing.txt.lock"));
}

TEST_F(ProfileFileTest, TheLockOfAKilledProcessDoesNotBlockTheNext) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ProfileLock lock;
    std::string error;
    const char said = lock.take(path_, error) == LockResult::Held ? 'y' : 'n';
    if (::write(ready[1], &said, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char said = 0;
  ASSERT_EQ(::read(ready[0], &said, 1), 1);
  ::close(ready[0]);
  ProfileLock lock;
  std::string error;
  EXPECT_EQ(said, 'y');
  EXPECT_EQ(lock.take(path_, error), LockResult::InUse);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(lock.take(path_, error), LockResult::Held) << error;
}

TEST_F(ProfileFileTest, TheLockMakesTheProfilesFolderAndFollowsNoLinkOfItsOwn) {
  const std::string deep = (folder_ / "a" / "b" / "korvanixqd.sav").string();
  ProfileLock lock;
  std::string error;
  EXPECT_EQ(lock.take(deep, error), LockResult::Held) << error;
  EXPECT_FALSE(fs::exists(deep));
  lock.release();
  // A link planted where the lock goes is not followed, nor is its target made.
  ASSERT_EQ(::symlink((folder_ / "elsewhere").c_str(), (folder_ / ".korvanixqd.sav.lock").c_str()),
            0);
  EXPECT_EQ(lock.take(path_, error), LockResult::Unavailable);
  EXPECT_FALSE(fs::exists(folder_ / "elsewhere"));
  // A file where the folder should be: no lock, and no error worse than that.
  write((folder_ / "file").string(), "x");
  EXPECT_EQ(lock.take((folder_ / "file" / "korvanixqd.sav").string(), error),
            LockResult::Unavailable);
}

TEST_F(ProfileFileTest, TheLockNamesItsHolderForASecondCopyToAsk) {
  ProfileLock lock;
  std::string error;
  EXPECT_EQ(profileLockHolder(path_), 0);
  ASSERT_EQ(lock.take(path_, error), LockResult::Held) << error;
  EXPECT_EQ(profileLockHolder(path_), static_cast<long>(::getpid()));
  // Anything else in the file names nobody.
  for (const char* text : {"", "1\n", "12ab\n", "-5\n", "77"}) {
    write((folder_ / ".korvanixqd.sav.lock").string(), text);
    EXPECT_EQ(profileLockHolder(path_), 0) << text;
  }
}

// Each standing has its own kept play: the player's usual one in the state
// folder, any other beside itself, found through a link as its lock is.
TEST_F(ProfileFileTest, EachStandingHasItsOwnKeptPlay) {
  auto saved = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  };
  const std::optional<std::string> savedState = saved("XDG_STATE_HOME");
  const std::optional<std::string> savedData = saved("XDG_DATA_HOME");
  const std::string state = (folder_ / "state").string();
  const std::string data = (folder_ / "data").string();
  ::setenv("XDG_STATE_HOME", state.c_str(), 1);
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  fs::create_directories(folder_ / "data" / "korvanix");
  // Existing, so that another spelling of its path names it too.
  write(data + "/korvanix/korvanixqd.sav", OLD);
  fs::create_directory(folder_ / "real");
  write((folder_ / "real" / "standing.txt").string(), OLD);
  ASSERT_EQ(::symlink((folder_ / "real" / "standing.txt").c_str(), path_.c_str()), 0);
  const std::string usual = data + "/korvanix/korvanixqd.sav";
  EXPECT_EQ(keptPlayPath(userProfilePath()), state + "/korvanix/kept.replay");
  EXPECT_EQ(keptPlayPath(usual), state + "/korvanix/kept.replay");
  EXPECT_EQ(keptPlayPath((folder_ / "data" / "korvanix" / "." / "korvanixqd.sav").string()),
            state + "/korvanix/kept.replay");
  EXPECT_EQ(keptPlayPath(path_), (folder_ / "real" / ".standing.txt.kept.replay").string());
  EXPECT_EQ(keptPlayPath((folder_ / "other.sav").string()),
            (folder_ / ".other.sav.kept.replay").string());
  for (const auto& [name, value] :
       {std::pair{"XDG_STATE_HOME", savedState}, std::pair{"XDG_DATA_HOME", savedData}}) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
}

}  // namespace
}  // namespace korvanix::platform
