// A window's first size and what the next start comes back to, as both
// windows (the desktop's and Windows') plan them: options given for one
// run are never remembered, what the player changed in the window is, and
// a watch keeps only the volume.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "backends/shared/window_run.hpp"

namespace korvanix::shared {
namespace {

// Runs two tables of cases through the pair of functions that settle a window's settings around
// one run. planWindow takes what was asked, what was kept and the usable desktop, and gives the
// size and mode to open with; settingsAfterRun sets that plan against the window as the run ended
// and gives the settings to keep, or nothing when there is nothing new. A kept size of zero stands
// for none kept, and a usable size of zero for a desktop not known.
constexpr DesktopSettings NONE_KEPT{0, 0, false, 100};
constexpr DesktopSettings KEPT{720, 960, false, 80};

TEST(WindowRunTest, TheFirstWindowIsPlanned) {
  // In asked, the first value is -1 when no mode was asked, 0 for windowed and 1 for fullscreen;
  // the second is the scale, 0 for none. Scale 9 on 1024 by 768 comes down to 2, since 3 would be
  // 960 tall and 2 is 640. A kept size is cut one side at a time instead: 720 by 960 keeps its
  // width and comes down to 768 in height.
  const struct {
    const char* what;
    WindowAsked asked;
    DesktopSettings kept;
    int usableWidth, usableHeight;
    WindowSize size;
    bool fullscreen;
    bool toldItShrank;
  } cases[] = {
      {"an asked scale that fits", {-1, 2}, KEPT, 1920, 1080, {480, 640}, false, false},
      {"an asked scale too tall for the desktop",
       {-1, 9},
       KEPT,
       1024,
       768,
       {480, 640},
       false,
       true},
      {"an asked scale on a desktop not known", {-1, 5}, KEPT, 0, 0, {1200, 1600}, false, false},
      {"the kept size", {}, KEPT, 1920, 1080, {720, 960}, false, false},
      {"a kept size brought onto a smaller desktop", {}, KEPT, 1024, 768, {720, 768}, false, false},
      {"a kept size on a desktop not known", {}, KEPT, 0, 0, {720, 960}, false, false},
      {"none kept: the largest that fits with room",
       {},
       NONE_KEPT,
       1920,
       1080,
       firstWindowSize(1920, 1080),
       false,
       false},
      {"none kept, a desktop not known", {}, NONE_KEPT, 0, 0, {480, 640}, false, false},
      {"fullscreen as kept", {}, {720, 960, true, 80}, 1920, 1080, {720, 960}, true, false},
      {"windowed asked over a kept fullscreen",
       {0, 0},
       {720, 960, true, 80},
       1920,
       1080,
       {720, 960},
       false,
       false},
      {"fullscreen asked", {1, 0}, KEPT, 1920, 1080, {720, 960}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::testing::internal::CaptureStderr();
    const WindowPlan plan = planWindow(c.asked, c.kept, c.usableWidth, c.usableHeight);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(plan.size, c.size);
    EXPECT_EQ(plan.fullscreen, c.fullscreen);
    // The message is spelled out with its 9 and its 2, so a second row that shrinks would need its
    // own text.
    if (c.toldItShrank) {
      EXPECT_EQ(said, "korvanix: --window-scale 9 does not fit this display: using 2\n");
    } else {
      EXPECT_EQ(said, "");
    }
  }
}

TEST(WindowRunTest, OnlyWhatThePlayerChangedIsKept) {
  const WindowPlan asKept{{720, 960}, false};
  // Holds the same numbers as asKept; what tells its rows apart is the scale in asked and a kept
  // size other than 720 by 960.
  const WindowPlan atScale3{{720, 960}, false};
  const WindowPlan fullscreenAsked{{720, 960}, true};
  // The window is measured against the plan, not the kept settings: with scale 3 asked and 480 by
  // 640 kept, ending at 720 by 960 gives nothing to keep, while 600 by 900 is kept. A watch ending
  // at 300 by 500, fullscreen, volume 20 gives the kept 720 by 960, windowed, with volume 20.
  const struct {
    const char* what;
    WindowAsked asked;
    WindowPlan plan;
    DesktopSettings kept;
    DesktopSettings now;  // the window as the run ended
    bool watched;
    std::optional<DesktopSettings> next;
  } cases[] = {
      {"nothing changed", {}, asKept, KEPT, KEPT, false, std::nullopt},
      {"resized",
       {},
       asKept,
       KEPT,
       {600, 900, false, 80},
       false,
       DesktopSettings{600, 900, false, 80}},
      {"turned down",
       {},
       asKept,
       KEPT,
       {720, 960, false, 30},
       false,
       DesktopSettings{720, 960, false, 30}},
      {"made fullscreen",
       {},
       asKept,
       KEPT,
       {720, 960, true, 80},
       false,
       DesktopSettings{720, 960, true, 80}},
      {"a scale asked, the window left at it",
       {-1, 3},
       atScale3,
       {480, 640, false, 80},
       {720, 960, false, 80},
       false,
       std::nullopt},
      {"a scale asked, then resized",
       {-1, 3},
       atScale3,
       {480, 640, false, 80},
       {600, 900, false, 80},
       false,
       DesktopSettings{600, 900, false, 80}},
      // The scale was for this run: the next start still finds no size and
      // takes the first window's.
      {"a scale asked with none kept",
       {-1, 3},
       atScale3,
       NONE_KEPT,
       {720, 960, false, 100},
       false,
       std::nullopt},
      {"fullscreen asked and left so",
       {1, 0},
       fullscreenAsked,
       KEPT,
       {720, 960, true, 80},
       false,
       std::nullopt},
      {"fullscreen asked, then left by the player",
       {1, 0},
       fullscreenAsked,
       {720, 960, true, 80},
       {720, 960, false, 80},
       false,
       DesktopSettings{720, 960, false, 80}},
      {"a watch resized, made fullscreen and turned down",
       {},
       asKept,
       KEPT,
       {300, 500, true, 20},
       true,
       DesktopSettings{720, 960, false, 20}},
      {"a watch resized only", {}, asKept, KEPT, {300, 500, true, 80}, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<DesktopSettings> next =
        settingsAfterRun(c.asked, c.plan, c.kept, c.now, c.watched);
    ASSERT_EQ(next.has_value(), c.next.has_value());
    // Both are empty here, as the assertion above has shown, so there are no fields to compare.
    if (!next) continue;
    EXPECT_EQ(next->windowWidth, c.next->windowWidth);
    EXPECT_EQ(next->windowHeight, c.next->windowHeight);
    EXPECT_EQ(next->fullscreen, c.next->fullscreen);
    EXPECT_EQ(next->volumePercent, c.next->volumePercent);
  }
}

}  // namespace
}  // namespace korvanix::shared
