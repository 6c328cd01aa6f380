// The window's keys, by the names the system layer gives them (a browser's):
// the board's stand-ins for the stylus, each tapping the middle of one
// button or host slot so the rules see exactly a tap, and the volume keys.
#pragma once
#include <string_view>

#include "backends/shared/display_math.hpp"

namespace korvanix::win32 {

using shared::ScreenPoint;

// The screen point the key taps during a play; false for any other key.
bool keyTapPoint(std::string_view key, ScreenPoint& out);
// -1 for the keys that turn the sound down (- and the keypad's), +1 for
// those that turn it up (= and the keypad's +), 0 for any other.
int volumeStep(std::string_view key);

}  // namespace korvanix::win32
