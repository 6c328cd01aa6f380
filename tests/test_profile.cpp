// The profile file: reading, writing and what damaged files do.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "game/profile.hpp"
#include "support/game_fixture.hpp"
#include "support/path_kinds.hpp"

namespace korvanix::game {
namespace {

using testing::GameFixture;

struct Standing {
  std::int32_t score, hacks, money, cpuLevel, playSeconds;
  bool operator==(const Standing&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Standing& s) {
  return out << "{" << s.score << ", " << s.hacks << ", " << s.money << ", " << s.cpuLevel << ", "
             << s.playSeconds << "}";
}

Standing saved(const GameRecord& r) {
  return {r.savedScore, r.savedHacks, r.savedMoney, r.savedCpuLevel, r.savedPlaySeconds};
}

constexpr Standing DEFAULTS{0, 0, 100, 1, 0};

struct ReadCase {
  const char* name;
  std::string contents;
  Standing expected;  // what a freshly built record holds
};

class ProfileReadTest : public GameFixture, public ::testing::WithParamInterface<ReadCase> {};

// A freshly built record has zeros in every field the file does not reach.
TEST_P(ProfileReadTest, ReadsWhatConvertsAndKeepsTheRest) {
  writeProfile(GetParam().contents);
  EXPECT_EQ(saved(boot()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, ProfileReadTest,
    ::testing::Values(
        ReadCase{"plain", "12\n3\n250\n2\n4000\n", {12, 3, 250, 2, 4000}},
        ReadCase{"negative_and_signs", "-5\n+7\n-100\n0\n-1\n", {-5, 7, -100, 0, -1}},
        ReadCase{"two_lines", "12\n3\n", {12, 3, 0, 0, 0}}, ReadCase{"empty", "", {0, 0, 0, 0, 0}},
        ReadCase{"no_line_ends", "1 2 3 4 5", {1, 2, 3, 4, 5}},
        ReadCase{"windows_line_ends", "1\r\n2\r\n3\r\n4\r\n5\r\n", {1, 2, 3, 4, 5}},
        ReadCase{"junk_in_the_middle", "7\n8\nlots\n9\n10\n", {7, 8, 0, 0, 0}},
        ReadCase{"digits_then_junk", "7\n8x\n9\n", {7, 8, 0, 0, 0}},
        ReadCase{"lone_sign", "-\n5\n", {0, 0, 0, 0, 0}},
        ReadCase{"int32_limits",
                 "2147483647\n-2147483648\n1\n1\n1\n",
                 {2147483647, -2147483647 - 1, 1, 1, 1}},
        ReadCase{"just_past_the_limits", "2147483648\n1\n", {0, 0, 0, 0, 0}},
        ReadCase{"below_the_limit", "5\n-2147483649\n1\n", {5, 0, 0, 0, 0}},
        ReadCase{"hundred_digits", "1\n" + std::string(100, '9') + "\n3\n", {1, 0, 0, 0, 0}},
        ReadCase{"binary_junk", std::string("\x00\xff\x7f\x80\x1b[2J\x01", 9), {0, 0, 0, 0, 0}},
        ReadCase{"numbers_after_a_nul", std::string("4\n\0\n5\n", 5), {4, 0, 0, 0, 0}},
        ReadCase{"a_megabyte_of_blanks", std::string(1 << 20, ' ') + "1 2 3 4 5", {1, 2, 3, 4, 5}},
        ReadCase{"extra_lines", "1\n2\n3\n4\n5\n6\n7\n", {1, 2, 3, 4, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameFixture, NoProfileGivesTheDefaults) {
  EXPECT_EQ(saved(boot()), DEFAULTS);
}

TEST_F(GameFixture, AFolderWhereTheProfileShouldBeGivesTheDefaults) {
  std::filesystem::create_directories(profilePath_);
  EXPECT_EQ(saved(boot()), DEFAULTS);
}

// Neither may hang the start: a pipe would block the read, a device never ends.
TEST_F(GameFixture, APipeWhereTheProfileShouldBeGivesTheDefaults) {
  ASSERT_EQ(::mkfifo(profilePath_.c_str(), 0600), 0);
  EXPECT_EQ(saved(boot()), DEFAULTS);
}

TEST_F(GameFixture, ALinkToAnEndlessDeviceGivesTheDefaults) {
  std::filesystem::create_symlink("/dev/zero", profilePath_);
  EXPECT_EQ(saved(boot()), DEFAULTS);
}

// Root as well: a file without a read bit was made unreadable on purpose.
TEST_F(GameFixture, AnUnreadableProfileGivesTheDefaults) {
  writeProfile("5\n5\n5\n5\n5\n");
  ::chmod(profilePath_.c_str(), 0);
  EXPECT_EQ(saved(boot()), DEFAULTS);
}

TEST_F(GameFixture, AFailedReadKeepsTheValuesLastLoaded) {
  writeProfile("1\n2\n3\n4\n5\n");
  GameRecord& r = boot();
  writeProfile("9\n");
  r.loadProfile();
  EXPECT_EQ(saved(r), (Standing{9, 2, 3, 4, 5}));
}

TEST_F(GameFixture, SaveWritesFiveLinesAndReadsBack) {
  GameRecord& r = boot();
  r.savedScore = -3;
  r.savedHacks = 2147483647;
  r.savedMoney = 42;
  r.savedCpuLevel = 7;
  r.savedPlaySeconds = 12;
  r.saveProfile();
  EXPECT_EQ(readProfile(), "-3\n2147483647\n42\n7\n12\n");
  r.loadProfile();
  EXPECT_EQ(saved(r), (Standing{-3, 2147483647, 42, 7, 12}));
}

TEST_F(GameFixture, SaveCreatesTheFolderAndLeavesNoTemporaryFiles) {
  profilePath_ = (folder_ / "deep" / "er" / "korvanixqd.sav").string();
  GameRecord& r = boot();
  r.saveProfile();
  EXPECT_EQ(readProfile(), "0\n0\n100\n1\n0\n");
  int files = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(folder_ / "deep" / "er")) {
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(GameFixture, AFailedRenameLeavesNoTemporaryFileBehind) {
  writeProfile("1\n2\n3\n4\n5\n");
  GameRecord& r = boot();
  // A folder in the way of the rename: the write fails after the new file is made.
  r.savedScore = 99;
  std::filesystem::remove(profilePath_);
  std::filesystem::create_directories(std::filesystem::path(profilePath_) / "blocker");
  r.saveProfile();
  EXPECT_TRUE(std::filesystem::is_directory(profilePath_));
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_)) ++files;
  EXPECT_EQ(files, 1) << "a temporary file was left behind";
}

TEST_F(GameFixture, ASaveThatCannotCreateItsFolderChangesNothing) {
  writeProfile("1\n2\n3\n4\n5\n");
  const std::string original = profilePath_;
  profilePath_ = original + "/korvanixqd.sav";  // the parent is a file
  GameRecord& r = boot();
  r.saveProfile();
  profilePath_ = original;
  EXPECT_EQ(readProfile(), "1\n2\n3\n4\n5\n");
}

TEST_F(GameFixture, EndPlayWritesWholeSecondsAndReadsBack) {
  writeProfile("12\n3\n250\n2\n4000\n");
  GameRecord& r = boot();
  r.beginPlay();
  EXPECT_EQ(play.clockMs, 4000000);
  play.clockMs = 12345;
  r.score = 30;
  r.endPlay();
  EXPECT_EQ(readProfile(), "30\n3\n250\n2\n12\n");
  r.beginPlay();
  EXPECT_EQ(play.clockMs, 12000);
  EXPECT_EQ(r.score, 30);
}

TEST_F(GameFixture, BeginPlayFreesEverySlotButKeepsTheSelectionAndLink) {
  GameRecord& r = boot();
  r.slotActive[3] = 1;
  r.activeHostCount = 1;
  play.selectedHost = 3;
  play.bounceChain[0] = 3;
  play.bounceCount = 1;
  r.beginPlay();
  EXPECT_EQ(r.activeHostCount, 0);
  for (int slot = 0; slot < SLOT_COUNT; ++slot) EXPECT_EQ(r.slotActive[slot], 0);
  EXPECT_EQ(play.selectedHost, 3);
  EXPECT_EQ(play.bounceCount, 1);
  EXPECT_STREQ(play.consoleLine1.c_str(), "Welcome to the console");
  EXPECT_STREQ(play.consoleLine2.c_str(), "Tap on [HELP] for instructions.");
  EXPECT_STREQ(play.consoleLine3.c_str(), "");
  EXPECT_STREQ(play.hintLine.c_str(), "click on a host to select it.");
  EXPECT_STREQ(play.statusLine.c_str(), "idle");
}

TEST_F(GameFixture, AHugePlayClockWrapsInsteadOfOverflowing) {
  writeProfile("0\n0\n100\n1\n2147483647\n");
  GameRecord& r = boot();
  r.beginPlay();  // would be undefined behaviour in plain int arithmetic
  EXPECT_EQ(play.clockMs, static_cast<std::int32_t>(2147483647u * 1000u));
}

// A save the file system refuses: the player is told once per try, the file
// keeps its old standing, and the new one lives on in memory until a save
// succeeds, across the next play too.
TEST_F(GameFixture, AFailedSaveIsToldAndTheStandingKeptForTheNextTry) {
  writeProfile("1\n2\n3\n4\n5\n");
  ASSERT_EQ(::chmod(profilePath_.c_str(), 0444), 0);
  GameRecord& r = boot();
  r.beginPlay();
  r.score = 40;
  r.money = 900;
  play.clockMs = 7000;
  r.endPlay();
  ASSERT_EQ(machine_->notSaved.size(), 1u);
  EXPECT_NE(machine_->notSaved[0].find(profilePath_), std::string::npos) << machine_->notSaved[0];
  EXPECT_NE(machine_->notSaved[0].find("read-only"), std::string::npos) << machine_->notSaved[0];
  EXPECT_EQ(readProfile(), "1\n2\n3\n4\n5\n");
  EXPECT_TRUE(r.unsavedStanding());
  EXPECT_EQ(saved(r), (Standing{40, 2, 900, 4, 7}));

  r.beginPlay();  // the next play starts from what could not be saved
  EXPECT_EQ(r.score, 40);
  EXPECT_EQ(r.money, 900);

  ASSERT_EQ(::chmod(profilePath_.c_str(), 0644), 0);
  r.endPlay();
  EXPECT_EQ(machine_->notSaved.size(), 1u);
  EXPECT_FALSE(r.unsavedStanding());
  EXPECT_EQ(readProfile(), "40\n2\n900\n4\n7\n");
}

// --- whatever stands at the profile's path ------------------------------------------

// Every kind of path a save knows, as the game meets it: a file that cannot
// be read is told at the start and at every EXIT, and never written over; a
// read-only one is read and told at EXIT; the rest is read and saved.
TEST_F(GameFixture, EveryKindOfProfilePathIsReadSavedOrToldAndLeftAlone) {
  for (const testing::PathKind& kind : testing::pathKinds()) {
    SCOPED_TRACE(kind.name);
    const std::filesystem::path place = folder_ / kind.name;
    std::filesystem::create_directory(place);
    profilePath_ = kind.make(place);
    if (profilePath_.empty()) continue;  // not on this machine
    const testing::Tree before = testing::treeOf(place);
    machine_->notSaved.clear();
    GameRecord& r = boot();
    EXPECT_EQ(saved(r), kind.readable ? (Standing{1, 2, 3, 4, 5}) : DEFAULTS);
    const bool told = !kind.readable && !kind.nothingThere;
    ASSERT_EQ(machine_->notSaved.size(), told ? 1u : 0u);
    if (told) {
      EXPECT_NE(machine_->notSaved[0].find(profilePath_), std::string::npos)
          << machine_->notSaved[0];
    }
    r.beginPlay();
    r.score = 4000;
    r.endPlay();
    EXPECT_EQ(machine_->notSaved.size(), (told ? 1u : 0u) + (kind.replaced ? 0u : 1u));
    if (kind.replaced) {
      EXPECT_EQ(testing::readFile(profilePath_).substr(0, 5), "4000\n");
    } else {
      EXPECT_EQ(testing::treeOf(place), before) << "the profile was written over";
      r.beginPlay();  // the next play goes on from the standing in memory
      EXPECT_EQ(r.score, 4000);
    }
  }
}

// Once a file that could not be read can be, its standing is the one that
// counts: what was played on the defaults meanwhile never replaces it.
TEST_F(GameFixture, AnUnreadableProfileThatBecomesReadableWins) {
  writeProfile("7\n7\n7\n7\n7\n");
  ASSERT_EQ(::chmod(profilePath_.c_str(), 0200), 0);
  GameRecord& r = boot();
  EXPECT_EQ(saved(r), DEFAULTS);
  r.beginPlay();
  r.score = 50;
  // Readable now, but the save was asked for a play begun on the defaults.
  ASSERT_EQ(::chmod(profilePath_.c_str(), 0600), 0);
  r.endPlay();
  EXPECT_EQ(readProfile(), "7\n7\n7\n7\n7\n");
  EXPECT_EQ(saved(r), (Standing{7, 7, 7, 7, 7}));
  r.beginPlay();
  r.score = 60;
  r.endPlay();
  EXPECT_EQ(readProfile().substr(0, 3), "60\n");
}

// Another copy of the game owns the standing: this one says so at once and
// at every EXIT, and never writes it, whatever the file allows.
TEST_F(GameFixture, RefusedSavesAreToldAndNeverWritten) {
  writeProfile("1\n2\n3\n4\n5\n");
  GameRecord& r = boot();
  r.refuseSaves(profilePath_ + ": in use by another running korvanix");
  ASSERT_EQ(machine_->notSaved.size(), 1u);
  EXPECT_NE(machine_->notSaved[0].find("in use"), std::string::npos) << machine_->notSaved[0];
  for (int play = 0; play < 2; ++play) {
    r.beginPlay();
    r.score = 70 + play;
    r.endPlay();
  }
  EXPECT_EQ(machine_->notSaved.size(), 3u);
  EXPECT_EQ(readProfile(), "1\n2\n3\n4\n5\n");
  EXPECT_EQ(r.savedScore, 71) << "the standing plays on in memory";
}

}  // namespace
}  // namespace korvanix::game
