// Every play kept: which plays stay (the last 20 and the 10 best, newest by
// the time each was kept), one entry for one play however often it is kept,
// what the folder holds that is not the game's (listed, never removed), and
// which one last, best and N name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "backends/shared/kept_plays.hpp"
#include "replay/replay_file.hpp"
#include "support/path_kinds.hpp"

namespace korvanix::shared {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

// The smallest sound replay: one idle pass.
std::string tinyReplay() {
  std::string text = "korvanix-replay 3\nprofile none\nn 1\n";
  std::string end = "end finished passes 1 dump 0000000000000000 profile none frame none text ";
  replay::appendHex(end, replay::fnv1a(text));
  return text + end + "\n";
}

constexpr std::uint64_t NOON = 1'797'595'200;  // 2026-12-18 12:00 UTC

// Play number `index` (its id), kept `minute` minutes after noon.
PlayAbout about(int index, int minute, std::int64_t score) {
  PlayAbout play;
  play.play = {0x1000u + static_cast<std::uint64_t>(index), NOON + 60u * minute};
  play.keptSeconds = NOON + 60u * minute + 30u;
  play.date = "2026-12-18";
  play.lengthMs = 61'000;
  play.score = score;
  play.ending = "EXIT";
  return play;
}

class KeptPlaysTest : public ::testing::Test {
 protected:
  testing::TemporaryFolder temp_;
  std::string folder_ = (temp_.path() / "korvanix" / "plays").string();

  // Keeps it; its entry's name.
  std::string keep(PlayAbout play, const std::string& text = tinyReplay()) {
    std::string error;
    EXPECT_TRUE(keepPlay(folder_, text, play, error)) << error;
    return play.name;
  }
  std::set<std::string> ours() {
    std::set<std::string> out;
    for (const PlayAbout& play : listPlays(folder_)) {
      if (!play.foreign) out.insert(play.name);
    }
    return out;
  }
};

// Forty plays, one a minute: scores that rise to minute 9 and then fall
// make the first ten the best, the last twenty the newest.
TEST_F(KeptPlaysTest, TheLastTwentyAndTheTenBestStay) {
  std::map<int, std::string> names;
  for (int minute = 0; minute < 40; ++minute)
    names[minute] = keep(about(minute, minute, minute < 10 ? 100 + minute : 40 - minute));
  const std::set<std::string> kept = ours();
  EXPECT_EQ(kept.size(), KEEP_LAST + KEEP_BEST);
  for (int minute = 0; minute < 40; ++minute) {
    const bool stays = minute < 10 || minute >= 20;
    EXPECT_EQ(kept.count(names[minute]), stays ? 1u : 0u) << "minute " << minute;
  }
  const std::vector<PlayAbout> plays = listPlays(folder_);
  EXPECT_EQ(plays.front().name, names[39]) << "newest first";
  EXPECT_EQ(plays.front().score, 1);
  EXPECT_EQ(plays.front().lengthMs, 61'000u);
  EXPECT_EQ(plays.front().play.id, 0x1000u + 39);
  // A new best keeps the ten best ten: the tenth best so far goes.
  names[50] = keep(about(50, 50, 1000));
  EXPECT_EQ(ours().count(names[0]), 0u) << "the worst of the old best";
  EXPECT_EQ(ours().count(names[20]), 0u) << "the oldest of the last twenty";
}

TEST_F(KeptPlaysTest, OnePlayIsOneEntryHoweverOftenItIsKept) {
  const std::string first = keep(about(7, 0, 10));
  PlayAbout later = about(7, 3, 55);
  later.lengthMs = 172'000;
  later.ending = "closed during a play";
  EXPECT_EQ(keep(later), first);
  later.keptSeconds += 600;
  later.ending = "traced";
  EXPECT_EQ(keep(later), first);
  keep(about(8, 5, 1));
  const std::vector<PlayAbout> plays = listPlays(folder_);
  ASSERT_EQ(plays.size(), 2u);
  EXPECT_EQ(plays[0].name, first) << "kept last, so newest";
  EXPECT_EQ(plays[0].lengthMs, 172'000u);
  EXPECT_EQ(plays[0].score, 55);
  EXPECT_EQ(plays[0].ending, "traced");
}

TEST_F(KeptPlaysTest, TheNewestAreByTheTimeKeptAndTheOneJustKeptStays) {
  // Twenty plays kept by a clock that ran a year ahead, each a high score.
  for (int index = 0; index < 20; ++index) {
    PlayAbout ahead = about(index, index, 500);
    ahead.keptSeconds += 365u * 24 * 3600;
    keep(ahead);
  }
  // A poor play now: older by its time than all twenty, yet just kept.
  const std::string now = keep(about(99, 0, 1));
  EXPECT_EQ(ours().count(now), 1u) << "deleted as soon as it was kept";
  EXPECT_EQ(ours().size(), 21u);
  // Local-time names do not order them: the clock, not the name, does.
  PlayAbout renamedEarly = about(100, -600, 2);  // named ten hours before noon
  renamedEarly.keptSeconds = NOON + 365u * 24 * 3600 + 99'999;
  keep(renamedEarly);
  EXPECT_EQ(listPlays(folder_).front().play.id, renamedEarly.play.id);
}

TEST_F(KeptPlaysTest, WhatIsNotTheGamesIsListedAndNeverRemoved) {
  fs::create_directories(folder_);
  const fs::path mine = temp_.path() / "mine";
  fs::create_directories(mine);
  writeFile((mine / "elsewhere.replay").string(), "the player's own\n");
  struct Thing {
    const char* name;
    std::function<void(const std::string& base)> make;
  };
  const std::vector<Thing> things = {
      {"alone", [](const std::string& base) { writeFile(base + ".replay", tinyReplay()); }},
      {"with lines not ours",
       [](const std::string& base) {
         writeFile(base + ".replay", tinyReplay());
         writeFile(base + ".about", "my notes\n");
       }},
      {"not a replay",
       [](const std::string& base) {
         writeFile(base + ".replay", "holiday photos\n");
         writeFile(base + ".about", replay::aboutText(about(1, 0, 3)));
       }},
      {"a link",
       [&](const std::string& base) {
         fs::create_symlink(mine / "elsewhere.replay", base + ".replay");
         writeFile(base + ".about", replay::aboutText(about(2, 0, 3)));
       }},
      {"lines that are a link",
       [&](const std::string& base) {
         writeFile(base + ".replay", tinyReplay());
         writeFile((mine / "lines.about").string(), replay::aboutText(about(3, 0, 3)));
         fs::create_symlink(mine / "lines.about", base + ".about");
       }},
      {"a folder", [](const std::string& base) { fs::create_directory(base + ".replay"); }},
  };
  std::map<std::string, std::string> before;
  for (std::size_t i = 0; i < things.size(); ++i) {
    things[i].make(folder_ + "/other" + std::to_string(i));
  }
  for (const auto& entry : fs::directory_iterator(folder_)) {
    before[entry.path().filename().string()] =
        fs::is_regular_file(entry.symlink_status()) ? readFile(entry.path().string()) : "";
  }
  // The best are the newest here: twenty stay.
  for (int minute = 0; minute < 40; ++minute) keep(about(10 + minute, minute, minute));
  for (const auto& [name, text] : before) {
    const fs::path path = fs::path(folder_) / name;
    ASSERT_TRUE(fs::exists(fs::symlink_status(path))) << name << " was removed";
    if (fs::is_regular_file(fs::symlink_status(path))) {
      EXPECT_EQ(readFile(path.string()), text) << name;
    }
  }
  EXPECT_EQ(readFile((mine / "elsewhere.replay").string()), "the player's own\n");
  const std::vector<PlayAbout> plays = listPlays(folder_);
  ASSERT_EQ(plays.size(), KEEP_LAST + things.size()) << "the replays not ours, listed after";
  for (std::size_t i = 0; i < plays.size(); ++i) {
    EXPECT_EQ(plays[i].foreign, i >= KEEP_LAST) << plays[i].name;
  }
  EXPECT_NE(formatPlays(plays).find("other0.replay  not kept by the game"), std::string::npos)
      << formatPlays(plays);
}

TEST_F(KeptPlaysTest, LinesFromBeforePlaysWereNamedAreStillListed) {
  fs::create_directories(folder_);
  writeFile(folder_ + "/20261217-074904.replay", tinyReplay());
  writeFile(folder_ + "/20261217-074904.about",
            "date 2026-12-17 07:49:04\nlength 17000\nscore 12\nended money ran out\n");
  const std::vector<PlayAbout> plays = listPlays(folder_);
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_FALSE(plays[0].foreign);
  EXPECT_EQ(plays[0].ending, "money ran out");
  EXPECT_GT(plays[0].keptSeconds, 0u) << "its file's time stands in";
  // A play of today is newer than it, and both stay.
  keep(about(1, 0, 0));
  EXPECT_EQ(ours().size(), 2u);
}

// Only a replay's two ends are looked at: one cut short is listed as
// damaged, and neither last nor best picks it.
TEST_F(KeptPlaysTest, AReplayCutShortIsListedAsDamagedAndNeverPicked) {
  const std::string whole = keep(about(1, 1, 5));
  const std::string cut = keep(about(2, 2, 500), tinyReplay().substr(0, 40));
  const std::vector<PlayAbout> plays = listPlays(folder_);
  ASSERT_EQ(plays.size(), 2u);
  EXPECT_EQ(plays[0].name, cut);
  EXPECT_TRUE(plays[0].damaged);
  EXPECT_FALSE(plays[0].foreign) << "its lines are the game's: the game may let it go";
  EXPECT_FALSE(plays[1].damaged);
  EXPECT_NE(formatPlays(plays).find(" 1  " + cut + "  damaged: its replay is cut short"),
            std::string::npos)
      << formatPlays(plays);
  for (const char* which : {"last", "best"}) {
    std::string error;
    EXPECT_EQ(pickPlay(folder_, which, error), folder_ + "/" + whole + ".replay") << which;
  }
  std::string error;
  EXPECT_EQ(pickPlay(folder_, "1", error), "");
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;
}

TEST_F(KeptPlaysTest, PlaysOfOneSecondGetNamesOfTheirOwn) {
  std::set<std::string> seen;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(seen.insert(keep(about(i, 0, i))).second);
  EXPECT_EQ(ours().size(), 3u);
}

TEST_F(KeptPlaysTest, LastBestAndNPickAPlay) {
  const std::string low = keep(about(1, 1, 5));
  const std::string high = keep(about(2, 2, 50));
  const std::string newest = keep(about(3, 3, 7));
  writeFile(folder_ + "/mine.replay", tinyReplay());
  const struct {
    const char* which;
    std::string name;  // empty: none
  } cases[] = {{"last", newest}, {"best", high}, {"1", newest}, {"3", low}, {"4", "mine"},
               {"5", ""},        {"0", ""},      {"x", ""},     {"", ""}};
  for (const auto& c : cases) {
    std::string error;
    const std::string path = pickPlay(folder_, c.which, error);
    if (c.name.empty()) {
      EXPECT_EQ(path, "") << c.which;
      EXPECT_FALSE(error.empty()) << c.which;
    } else {
      EXPECT_EQ(path, folder_ + "/" + c.name + ".replay") << c.which << error;
    }
  }
}

}  // namespace
}  // namespace korvanix::shared
