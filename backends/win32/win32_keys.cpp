#include "backends/win32/win32_keys.hpp"

#include "res/board_keys.hpp"

namespace korvanix::win32 {

bool keyTapPoint(std::string_view key, ScreenPoint& out) {
  res::Point point{};
  // Letters and digits by their small characters, as the shared table has them.
  if (key.size() == 1 && res::boardKeyPoint(key[0], point)) {
    out = {point.x, point.y};
    return true;
  }
  if (key == "F1") {
    out = {res::HELP_KEY_POINT.x, res::HELP_KEY_POINT.y};
    return true;
  }
  // The keypad's digits tap the host slots' markers, as the row's do.
  constexpr std::string_view PAD = "Numpad";
  if (key.size() == PAD.size() + 1 && key.substr(0, PAD.size()) == PAD && key.back() >= '0' &&
      key.back() <= '9') {
    const res::Point slot = res::MAP_SLOTS[key.back() - '0'];
    out = {slot.x, slot.y};
    return true;
  }
  return false;
}

int volumeStep(std::string_view key) {
  if (key == "-" || key == "NumpadSubtract") return -1;
  if (key == "=" || key == "NumpadAdd") return 1;
  return 0;
}

}  // namespace korvanix::win32
