// The replay strip below the window's picture: where a click on it seeks,
// what it shows, and where it sits in the window.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "backends/sdl/display_math.hpp"
#include "backends/sdl/replay_strip.hpp"

namespace korvanix::sdl {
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
    const char* text;
  } cases[] = {{0, "0:00"},
               {999, "0:00"},
               {59'999, "0:59"},
               {61'000, "1:01"},
               {3'599'999, "59:59"},
               {3'600'000, "1:00:00"},
               {3'723'000, "1:02:03"},
               {UINT32_MAX, "1193:02:47"}};
  for (const auto& c : cases) EXPECT_EQ(clockText(c.ms), c.text) << c.ms;
}

// The head and the marks sit where their times fall on the bar, and the
// strip draws inside its own pixels only.
TEST(ReplayStrip, HeadAndMarksSitAtTheirTimes) {
  constexpr std::size_t PIXELS = STRIP_WIDTH * STRIP_HEIGHT;
  std::array<std::uint16_t, PIXELS + 64> pixels;
  pixels.fill(0x1234);
  StripView view;
  view.timeMs = 30'000;
  view.lengthMs = 60'000;
  view.speed = "16x";
  view.marksMs = {0, 15'000, 60'000};
  drawStrip(view, pixels.data());
  auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * STRIP_WIDTH + x)]; };
  const int middle = BAR_LEFT + (BAR_RIGHT - BAR_LEFT) / 2;
  EXPECT_EQ(at(middle, BAR_TOP), 0xFFFF) << "the head, at half the bar";
  EXPECT_NE(at(middle + 5, BAR_TOP), 0xFFFF);
  const int quarter = BAR_LEFT + (BAR_RIGHT - BAR_LEFT) / 4;
  EXPECT_EQ(at(quarter, BAR_TOP), 0xF980) << "a mark at a quarter";
  EXPECT_EQ(at(BAR_RIGHT, BAR_BOTTOM), 0xF980) << "a mark at the end";
  EXPECT_EQ(at(quarter + 3, BAR_TOP), 0x0000) << "nothing between the marks";
  for (std::size_t i = PIXELS; i < pixels.size(); ++i) ASSERT_EQ(pixels[i], 0x1234) << i;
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
}  // namespace korvanix::sdl
