// The replay strip below the window's picture: where a click on it seeks,
// what it shows, and where it sits in the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "backends/shared/display_math.hpp"
#include "backends/shared/replay_strip.hpp"

namespace korvanix::shared {
namespace {

TEST(ReplayStrip, AClickSeeksToItsShareOfTheBar) {
  constexpr std::uint32_t LENGTH = 60'000;
  const struct {
    int x;
    std::uint32_t ms;
  } cases[] = {
      {0, 0},                                          // left of the bar: the start
      {BAR_LEFT, 0},                                   // its first column
      {(BAR_LEFT + BAR_RIGHT) / 2, LENGTH / 2 - 130},  // the middle, to a column
      {BAR_RIGHT, LENGTH},                             // its last column: the end
      {STRIP_WIDTH - 1, LENGTH},                       // right of it
      {-5, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(stripTimeAt(c.x, LENGTH), c.ms) << "column " << c.x;
  EXPECT_EQ(stripTimeAt(100, 0), 0u) << "an empty replay";
  EXPECT_EQ(stripTimeAt(BAR_RIGHT, UINT32_MAX), UINT32_MAX) << "no overflow on a long one";
}

TEST(ReplayStrip, ClockText) {
  const struct {
    std::uint32_t ms;
    bool hundredths;
    const char* text;
  } cases[] = {{0, false, "0:00"},
               {999, false, "0:00"},
               {59'999, false, "0:59"},
               {61'000, false, "1:01"},
               {3'599'999, false, "59:59"},
               {3'600'000, false, "1:00:00"},
               {3'723'000, false, "1:02:03"},
               {UINT32_MAX, false, "1193:02:47"},
               {0, true, "0:00.00"},
               {9, true, "0:00.00"},
               {10, true, "0:00.01"},
               {59'999, true, "0:59.99"},
               {61'070, true, "1:01.07"},
               {3'723'450, true, "1:02:03.45"}};
  for (const auto& c : cases) EXPECT_EQ(clockText(c.ms, c.hundredths), c.text) << c.ms;
}

// Playing, whole seconds under REPLAY; paused or stepping, the pass and the
// time to the hundredth; the note line says the theatre's line, or where
// the keys are.
TEST(ReplayStrip, TheTextSaysWhereTheReplayStands) {
  const struct {
    const char* what;
    StripView view;
    StripText text;
  } cases[] = {
      {"playing",
       {42'370, 300'000, 2520, "1x", false, "", {}},
       {"REPLAY  0:42 / 5:00", "1x", std::string(KEYS_HINT)}},
      {"paused",
       {42'370, 300'000, 2520, "1x", true, "", {}},
       {"#2520  0:42.37 / 5:00", "paused 1x", std::string(KEYS_HINT)}},
      {"stepped to the first pass",
       {0, 1'000, 1, "1/4x", true, "", {}},
       {"#1  0:00.00 / 0:01", "paused 1/4x", std::string(KEYS_HINT)}},
      {"a jump named",
       {61'000, 300'000, 3600, "16x", false, "a crack ends at 1:01", {}},
       {"REPLAY  1:01 / 5:00", "16x", "a crack ends at 1:01"}},
      {"held at the end",
       {300'000, 300'000, 9000, "1x", false, "The money ran out.", {}},
       {"REPLAY  5:00 / 5:00", "1x", "The money ran out."}},
      // An hour paused at 16x: the speed keeps its place, the word goes.
      {"a long hour paused",
       {3'723'450, 3'723'450, 222'605, "16x", true, "", {}},
       {"#222605  1:02:03.45 / 1:02:03", "16x", std::string(KEYS_HINT)}},
  };
  for (const auto& c : cases) {
    const StripText text = stripText(c.view);
    EXPECT_EQ(text.clock, c.text.clock) << c.what;
    EXPECT_EQ(text.speed, c.text.speed) << c.what;
    EXPECT_EQ(text.note, c.text.note) << c.what;
    // The two ends of the clock line never run into each other.
    EXPECT_LE(lineWidth(text.clock) + 8 + lineWidth(text.speed), STRIP_WIDTH - 2 * TEXT_MARGIN)
        << c.what;
  }
}

// The lines the theatre shows fit the strip: nothing it says is cut off.
TEST(ReplayStrip, TheTheatresLinesFitTheStrip) {
  for (const std::string_view line :
       {KEYS_HINT, std::string_view("The window was closed during the play."),
        std::string_view("The recording ends here, unfinished."),
        std::string_view("Parts from its recording at pass 222605."),
        std::string_view("the trace catches the player at 59:59"),
        std::string_view("No event before this.")}) {
    EXPECT_LE(lineWidth(line), STRIP_WIDTH - 2 * TEXT_MARGIN) << line;
  }
}

// The strip is drawn again at once for whatever it says, and for the head
// alone no oftener than HEAD_STEP_MS: a still theatre rests.
TEST(ReplayStrip, ItIsDrawnAgainWhenWhatItSaysChanges) {
  // 23.1 s on 231 columns: the head moves every 100 ms.
  const StripView shown{10'050, 23'100, 600, "1x", false, "", {}};
  const StripView pausedShown{10'050, 23'100, 600, "1x", true, "", {}};
  auto with = [](StripView view, auto change) {
    change(view);
    return view;
  };
  const struct {
    const char* what;
    StripView from;
    StripView now;
    std::uint64_t sinceMs;
    bool due;
  } cases[] = {
      {"nothing changed", shown, shown, 10'000, false},
      {"a moment on, the head on its column", shown,
       with(shown, [](auto& v) { v.timeMs += 40, v.pass += 2; }), 10'000, false},
      {"the head moved, soon after", shown,
       with(shown, [](auto& v) { v.timeMs += 300, v.pass += 18; }), HEAD_STEP_MS - 1, false},
      {"the head moved, a step after", shown,
       with(shown, [](auto& v) { v.timeMs += 300, v.pass += 18; }), HEAD_STEP_MS, true},
      {"the next second", shown, with(shown, [](auto& v) { v.timeMs = 11'000, v.pass += 57; }), 0,
       true},
      {"paused", shown, with(shown, [](auto& v) { v.paused = true; }), 0, true},
      {"the speed", shown, with(shown, [](auto& v) { v.speed = "2x"; }), 0, true},
      {"a jump named", shown, with(shown, [](auto& v) { v.note = "login at 0:10"; }), 0, true},
      {"the name gone", with(shown, [](auto& v) { v.note = "login at 0:10"; }), shown, 0, true},
      {"paused, a pass on", pausedShown,
       with(pausedShown, [](auto& v) { v.timeMs += 16, v.pass += 1; }), 0, true},
      {"paused, a pass of the title, no time", pausedShown,
       with(pausedShown, [](auto& v) { v.pass += 1; }), 0, true},
  };
  for (const auto& c : cases) EXPECT_EQ(stripDue(c.from, c.now, c.sinceMs), c.due) << c.what;
}

using Pixels = std::array<std::uint16_t, STRIP_WIDTH * STRIP_HEIGHT + 64>;

// Draws into pixels with a guard after the strip's own, which must stay.
void drawGuarded(const StripView& view, Pixels& pixels) {
  pixels.fill(0x1234);
  drawStrip(view, pixels.data());
  for (std::size_t i = STRIP_WIDTH * STRIP_HEIGHT; i < pixels.size(); ++i) {
    ASSERT_EQ(pixels[i], 0x1234) << "drawn past the strip at " << i;
  }
}

std::uint16_t at(const Pixels& pixels, int x, int y) {
  return pixels[static_cast<std::size_t>(y * STRIP_WIDTH + x)];
}

int columnOf(std::uint32_t ms, std::uint32_t lengthMs) {
  return BAR_LEFT + static_cast<int>(std::uint64_t{ms} * (BAR_RIGHT - BAR_LEFT) / lengthMs);
}

// The head and the marks sit where their times fall on the bar.
TEST(ReplayStrip, HeadAndMarksSitAtTheirTimes) {
  Pixels pixels;
  StripView view;
  view.timeMs = 30'000;
  view.lengthMs = 60'000;
  view.speed = "16x";
  view.marks = {{0, 2}, {15'000, 1}, {60'000, 9}};
  drawGuarded(view, pixels);
  const int middle = BAR_LEFT + (BAR_RIGHT - BAR_LEFT) / 2;
  EXPECT_EQ(at(pixels, middle, BAR_TOP), 0xFFFF) << "the head, at half the bar";
  EXPECT_NE(at(pixels, middle + 5, BAR_TOP), 0xFFFF);
  const int quarter = BAR_LEFT + (BAR_RIGHT - BAR_LEFT) / 4;
  EXPECT_EQ(at(pixels, quarter, BAR_TOP), MARK_COLOURS[1]) << "a crack's mark at a quarter";
  EXPECT_EQ(at(pixels, BAR_RIGHT, BAR_BOTTOM), MARK_COLOURS[9]) << "EXIT's mark at the end";
  EXPECT_EQ(at(pixels, quarter + 3, BAR_TOP), 0x0000) << "nothing between the marks";
}

// Each kind of event has a colour of its own, drawn at its mark, told apart
// from the bar, its head and the strip's black.
TEST(ReplayStrip, MarksAreColouredByKind) {
  StripView view;
  view.timeMs = 5'000;
  view.lengthMs = 100'000;
  view.speed = "1x";
  for (int kind = 0; kind < MARK_KINDS; ++kind) {
    view.marks.push_back(
        {static_cast<std::uint32_t>(10'000 + kind * 8'000), static_cast<std::uint8_t>(kind)});
  }
  Pixels pixels;
  drawGuarded(view, pixels);
  for (int kind = 0; kind < MARK_KINDS; ++kind) {
    const int x = columnOf(view.marks[static_cast<std::size_t>(kind)].ms, view.lengthMs);
    for (const int y : {BAR_TOP, BAR_TOP + 3, BAR_BOTTOM}) {
      EXPECT_EQ(at(pixels, x, y), MARK_COLOURS[static_cast<std::size_t>(kind)])
          << MARK_WORDS[static_cast<std::size_t>(kind)] << " at row " << y;
    }
    for (int other = 0; other < kind; ++other) {
      EXPECT_NE(MARK_COLOURS[static_cast<std::size_t>(kind)],
                MARK_COLOURS[static_cast<std::size_t>(other)])
          << MARK_WORDS[static_cast<std::size_t>(kind)] << " and "
          << MARK_WORDS[static_cast<std::size_t>(other)];
    }
    const std::uint16_t barPlayed = at(pixels, BAR_LEFT + 1, BAR_TOP + 3);
    const std::uint16_t barAhead = at(pixels, BAR_RIGHT - 1, BAR_TOP + 3);
    for (const std::uint16_t taken :
         {std::uint16_t{0x0000}, std::uint16_t{0xFFFF}, barPlayed, barAhead}) {
      EXPECT_NE(MARK_COLOURS[static_cast<std::size_t>(kind)], taken)
          << MARK_WORDS[static_cast<std::size_t>(kind)];
    }
  }
}

// A click on the bar lands on the nearest mark within reach, or none.
TEST(ReplayStrip, AClickNearAMarkTakesItsEvent) {
  StripView view;
  view.lengthMs = 231'000;  // a column a second
  view.marks = {{10'000, 0}, {13'000, 1}, {14'000, 2}, {100'000, 9}};
  const int first = columnOf(10'000, view.lengthMs);
  const struct {
    int x;
    int mark;
  } cases[] = {
      {first, 0},
      {first - MARK_REACH, 0},
      {first - MARK_REACH - 1, -1},
      {first + 1, 0},  // 1 from the first, 2 from the second
      {first + 3, 1},  // on the second
      {first + 4, 2},  // on the third: the nearest, not the first within reach
      {columnOf(100'000, view.lengthMs) + MARK_REACH, 3},
      {columnOf(100'000, view.lengthMs) + MARK_REACH + 1, -1},
      {BAR_RIGHT, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(markAt(c.x, view), c.mark) << "column " << c.x;
  // Two marks as near: the earlier event.
  view.marks = {{10'000, 0}, {12'000, 4}};
  EXPECT_EQ(markAt(first + 1, view), 0);
  EXPECT_EQ(markAt(first, StripView{}), -1) << "no marks";
}

// The legend names every key the theatre takes, and each of its lines fits
// its column: nothing of it is cut off or runs into the next column.
TEST(ReplayStrip, TheLegendNamesEveryKeyAndFits) {
  std::string keys;
  for (const LegendLine& line : LEGEND) {
    keys += std::string(line.keys) + "|";
    EXPECT_LE(8 + lineWidth(line.keys), 112 - 4) << line.keys;
    EXPECT_LE(112 + lineWidth(line.what), SCREEN_WIDTH - 4) << line.what;
  }
  for (const char* key : {"Space", "[", "]", ".", ",", "Left", "Right", "Shift", "Ctrl", "Home",
                          "End", "click", "-", "=", "F11", "F12", "F1", "Esc"}) {
    EXPECT_NE(keys.find(key), std::string::npos) << key;
  }
  for (const std::string_view word : MARK_WORDS) EXPECT_LE(8 + 12 + lineWidth(word), 112 - 4);
  std::array<std::uint16_t, SCREEN_WIDTH * SCREEN_HEIGHT + 64> pixels;
  pixels.fill(0x1234);
  drawLegend(pixels.data());
  for (std::size_t i = SCREEN_WIDTH * SCREEN_HEIGHT; i < pixels.size(); ++i) {
    ASSERT_EQ(pixels[i], 0x1234) << "drawn past the picture at " << i;
  }
  // A swatch of every mark's colour.
  for (const std::uint16_t colour : MARK_COLOURS) {
    EXPECT_NE(std::find(pixels.begin(), pixels.begin() + SCREEN_WIDTH * SCREEN_HEIGHT, colour),
              pixels.begin() + SCREEN_WIDTH * SCREEN_HEIGHT)
        << colour;
  }
}

// The picture and the strip are centred as one block; a point lands on one
// or the other, never both.
TEST(ReplayStrip, ThePictureAndTheStripShareTheWindow) {
  constexpr int ROWS = STRIP_HEIGHT;
  const PictureRect picture = pictureRect(480, 640 + 2 * ROWS, ROWS);
  EXPECT_EQ(picture, (PictureRect{0, 0, 480, 640, 2}));
  EXPECT_EQ(pictureRect(480, 640, ROWS).scale, 1) << "no room for the strip at scale 2";
  const PictureRect centred = pictureRect(500, 1000, ROWS);
  EXPECT_EQ(centred.y, (1000 - 2 * (SCREEN_HEIGHT + ROWS)) / 2);
  const struct {
    double x, y;
    bool onPicture, onStrip;
    ScreenPoint strip;
  } cases[] = {
      {10, 10, true, false, {}},
      {10, 639.5, true, false, {}},
      {10, 640, false, true, {5, 0}},
      {479, 640 + 2 * ROWS - 1, false, true, {239, ROWS - 1}},
      {10, 640 + 2 * ROWS, false, false, {}},
      {480, 650, false, false, {}},
  };
  for (const auto& c : cases) {
    ScreenPoint point;
    EXPECT_EQ(outputToScreen(picture, c.x, c.y, point), c.onPicture) << c.x << ", " << c.y;
    EXPECT_EQ(outputToStrip(picture, ROWS, c.x, c.y, point), c.onStrip) << c.x << ", " << c.y;
    if (c.onStrip) {
      EXPECT_TRUE(point == c.strip) << c.x << ", " << c.y;
    }
  }
}

}  // namespace
}  // namespace korvanix::shared
