// The Windows window's keys, by the names its system layer gives them: the
// board's taps land where a tap on the button would, the volume keys move
// the volume and tap nothing, and the window's own keys tap nothing.
#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "backends/win32/win32_keys.hpp"
#include "res/board_keys.hpp"
#include "res/layout.hpp"

namespace {

using korvanix::shared::ScreenPoint;
namespace res = korvanix::res;

constexpr ScreenPoint at(res::Point point) {
  return {point.x, point.y};
}

struct TapCase {
  std::string_view key;
  ScreenPoint point;
};

TEST(Win32Keys, BoardKeysTapTheirButtonsAndSlots) {
  const TapCase cases[] = {
      {"l", at(res::TAP_LOGIN.centre())}, {"p", at(res::TAP_PAUSE.centre())},
      {"e", at(res::TAP_EXIT.centre())},  {"m", at(res::TAP_SOUND.centre())},
      {"0", at(res::MAP_SLOTS[0])},       {"9", at(res::MAP_SLOTS[9])},
      {"Numpad0", at(res::MAP_SLOTS[0])}, {"Numpad7", at(res::MAP_SLOTS[7])},
      {"F1", at(res::HELP_KEY_POINT)},
  };
  for (const TapCase& c : cases) {
    ScreenPoint point{-1, -1};
    EXPECT_TRUE(korvanix::win32::keyTapPoint(c.key, point)) << c.key;
    EXPECT_EQ(point, c.point) << c.key;
    EXPECT_EQ(korvanix::win32::volumeStep(c.key), 0) << c.key;
  }
}

TEST(Win32Keys, TheWindowsOwnKeysTapNothing) {
  for (std::string_view key :
       {"F11", "F12", "Escape", "Enter", " ", "-", "=", "NumpadAdd", "NumpadSubtract", "Numpad",
        "Numpad10", "NumpadX", "q", "ArrowLeft", "[", ""}) {
    ScreenPoint point{-1, -1};
    EXPECT_FALSE(korvanix::win32::keyTapPoint(key, point)) << '"' << key << '"';
    EXPECT_EQ(point, (ScreenPoint{-1, -1})) << '"' << key << '"';
  }
}

TEST(Win32Keys, VolumeKeysTurnItDownAndUp) {
  const std::pair<std::string_view, int> cases[] = {
      {"-", -1}, {"NumpadSubtract", -1}, {"=", 1}, {"NumpadAdd", 1}, {"0", 0}, {"F12", 0}, {"", 0},
  };
  for (const auto& [key, step] : cases) {
    EXPECT_EQ(korvanix::win32::volumeStep(key), step) << '"' << key << '"';
  }
}

}  // namespace
