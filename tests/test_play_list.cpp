// The kept plays' lines and choice, shared by the window and the page: the
// about lines read back what was written and refuse what was not, and the
// plays that stay are the last 20 and the 10 best, damaged ones only among
// the last.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "replay/play_list.hpp"

namespace korvanix::replay {
namespace {

TEST(PlayListTest, AboutLinesReadBackWhatWasWritten) {
  PlayAbout play;
  play.date = "2026-12-17 07:49:04";
  play.lengthMs = 3'600'123;
  play.score = -42;
  play.ending = "money ran out";
  PlayAbout read;
  ASSERT_TRUE(readAbout(aboutText(play), read));
  EXPECT_EQ(read.date, play.date);
  EXPECT_EQ(read.lengthMs, play.lengthMs);
  EXPECT_EQ(read.score, play.score);
  EXPECT_EQ(read.ending, play.ending);
}

TEST(PlayListTest, IllFormedAboutLinesAreRefused) {
  const std::string good = "date d\nlength 1\nscore 2\nended EXIT\n";
  struct Case {
    const char* what;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"a line missing", "date d\nlength 1\nscore 2\n"},
      {"a line too many", good + "ended again\n"},
      {"an unknown key", "date d\nlength 1\nscore 2\nmood fine\n"},
      {"a line without a value", "date d\nlength 1\nscore 2\nended\n"},
      {"a length that is no number", "date d\nlength one\nscore 2\nended EXIT\n"},
      {"a length with a tail", "date d\nlength 12ms\nscore 2\nended EXIT\n"},
      {"a negative length", "date d\nlength -1\nscore 2\nended EXIT\n"},
      {"an empty score", "date d\nlength 1\nscore \nended EXIT\n"},
      {"a score past 64 bits", "date d\nlength 1\nscore 99999999999999999999\nended EXIT\n"},
      {"a length past 64 bits", "date d\nlength 99999999999999999999\nscore 1\nended EXIT\n"},
  };
  PlayAbout read;
  EXPECT_TRUE(readAbout(good, read));
  for (const Case& c : cases) EXPECT_FALSE(readAbout(c.text, read)) << c.what;
}

PlayAbout play(int index, std::int64_t score, bool damaged = false) {
  PlayAbout about;
  about.name = "play-" + std::to_string(1000 - index);  // newest first: the higher index older
  about.score = score;
  about.damaged = damaged;
  return about;
}

TEST(PlayListTest, TheLastTwentyAndTheTenBestStay) {
  struct Case {
    const char* what;
    std::vector<PlayAbout> plays;  // newest first
    std::vector<int> going;        // by index
  };
  std::vector<PlayAbout> thirtyFive;
  // The oldest fifteen hold the ten best (scores 100..114, the newer higher).
  for (int i = 0; i < 35; ++i) thirtyFive.push_back(play(i, i < 20 ? i : 134 - i));
  std::vector<PlayAbout> damagedOld = thirtyFive;
  damagedOld[30].damaged = true;  // among the best by score, but damaged
  std::vector<PlayAbout> tied;
  for (int i = 0; i < 32; ++i) tied.push_back(play(i, 7));
  const std::vector<Case> cases = {
      {"thirty fit", std::vector<PlayAbout>(thirtyFive.begin(), thirtyFive.begin() + 30), {}},
      {"the old and poor go", thirtyFive, {30, 31, 32, 33, 34}},
      {"a damaged one counts for no best", damagedOld, {30, 31, 32, 33, 34}},
      // The newest are the best too: no older play stays for its score.
      {"of equal scores the newer are the best",
       tied,
       {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}},
  };
  // The best ten of thirtyFive are indexes 20..29 (scores 114..105).
  for (const Case& c : cases) {
    std::vector<std::string> expected;
    for (const int i : c.going) expected.push_back(c.plays[static_cast<std::size_t>(i)].name);
    EXPECT_EQ(playsToLetGo(c.plays), expected) << c.what;
  }
}

}  // namespace
}  // namespace korvanix::replay
