// Every play kept: which plays stay (the last 20 and the 10 best), how they
// are listed (a damaged one as damaged), and which one last, best and N name.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>

#include "backends/headless/kept_plays.hpp"
#include "replay/replay_file.hpp"
#include "support/path_kinds.hpp"

namespace korvanix::headless {
namespace {

// The smallest sound replay: one idle pass.
std::string tinyReplay() {
  std::string text = "korvanix-replay 3\nprofile none\nn 1\n";
  std::string end = "end finished passes 1 dump 0000000000000000 profile none frame none text ";
  replay::appendHex(end, replay::fnv1a(text));
  return text + end + "\n";
}

PlayAbout about(int minute, std::int64_t score) {
  PlayAbout play;
  char name[32];
  std::snprintf(name, sizeof name, "20261217-%02d%02d00", minute / 60, minute % 60);
  play.name = name;
  play.date = "2026-12-17";
  play.lengthMs = 61'000;
  play.score = score;
  play.ending = "EXIT";
  return play;
}

class KeptPlaysTest : public ::testing::Test {
 protected:
  testing::TemporaryFolder temp_;
  std::string folder_ = (temp_.path() / "korvanix" / "plays").string();

  void keep(int minute, std::int64_t score) {
    std::string error;
    ASSERT_TRUE(keepPlay(folder_, tinyReplay(), about(minute, score), error)) << error;
  }
  std::set<std::string> names() {
    std::set<std::string> out;
    for (const PlayAbout& play : listPlays(folder_)) out.insert(play.name);
    return out;
  }
};

// Forty plays, one a minute: scores that rise to minute 9 and then fall
// make the first ten the best, the last twenty the newest.
TEST_F(KeptPlaysTest, TheLastTwentyAndTheTenBestStay) {
  for (int minute = 0; minute < 40; ++minute)
    keep(minute, minute < 10 ? 100 + minute : 40 - minute);
  const std::set<std::string> kept = names();
  EXPECT_EQ(kept.size(), KEEP_LAST + KEEP_BEST);
  for (int minute = 0; minute < 40; ++minute) {
    const bool stays = minute < 10 || minute >= 20;
    EXPECT_EQ(kept.count(about(minute, 0).name), stays ? 1u : 0u) << "minute " << minute;
  }
  const std::vector<PlayAbout> plays = listPlays(folder_);
  EXPECT_EQ(plays.front().name, about(39, 0).name) << "newest first";
  EXPECT_EQ(plays.front().score, 1);
  EXPECT_EQ(plays.front().lengthMs, 61'000u);
  // A new best keeps the ten best ten: the tenth best so far goes.
  keep(50, 1000);
  EXPECT_EQ(names().count(about(0, 0).name), 0u) << "the worst of the old best";
  EXPECT_EQ(names().count(about(20, 0).name), 0u) << "the oldest of the last twenty";
}

TEST_F(KeptPlaysTest, ADamagedPlayIsListedAsDamagedAndNeverPicked) {
  keep(1, 5);
  keep(2, 50);
  keep(3, 7);
  {
    std::ofstream cut(folder_ + "/" + about(2, 0).name + ".replay", std::ios::trunc);
    cut << "korvanix-replay 3\nprofile none\n";
  }
  {
    std::ofstream bad(folder_ + "/" + about(3, 0).name + ".about", std::ios::trunc);
    bad << "date x\nscore many\n";
  }
  const std::vector<PlayAbout> plays = listPlays(folder_);
  ASSERT_EQ(plays.size(), 3u);
  EXPECT_TRUE(plays[0].damaged) << "its about lines";
  EXPECT_TRUE(plays[1].damaged) << "its replay";
  EXPECT_FALSE(plays[2].damaged);
  const std::string listing = formatPlays(plays);
  EXPECT_NE(listing.find(" 1  " + about(3, 0).name + "  damaged: "), std::string::npos) << listing;
  EXPECT_NE(listing.find(" 3  2026-12-17    1:01  score 5  EXIT\n"), std::string::npos) << listing;

  const struct {
    const char* which;
    int minute;  // -1: none
  } cases[] = {{"last", 1}, {"best", 1}, {"3", 1},  {"1", -1}, {"2", -1},
               {"4", -1},   {"0", -1},   {"x", -1}, {"", -1}};
  for (const auto& c : cases) {
    std::string error;
    const std::string path = pickPlay(folder_, c.which, error);
    if (c.minute < 0) {
      EXPECT_EQ(path, "") << c.which;
      EXPECT_FALSE(error.empty()) << c.which;
    } else {
      EXPECT_EQ(path, folder_ + "/" + about(c.minute, 0).name + ".replay") << c.which << error;
    }
  }
}

TEST_F(KeptPlaysTest, NamesOfOneSecondDoNotCollide) {
  std::set<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    PlayAbout play = about(0, i);
    play.name = newPlayName(folder_, 1'800'000'000);
    EXPECT_TRUE(seen.insert(play.name).second) << play.name;
    std::string error;
    ASSERT_TRUE(keepPlay(folder_, tinyReplay(), play, error)) << error;
  }
  EXPECT_EQ(listPlays(folder_).size(), 3u);
}

}  // namespace
}  // namespace korvanix::headless
