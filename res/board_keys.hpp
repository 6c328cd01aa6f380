// The keyboard's stand-ins for the stylus during a play, for every backend
// with keys: each taps the middle of its board button or host slot, so the
// rules see exactly a tap.
#pragma once
#include "res/layout.hpp"

namespace korvanix::res {

struct BoardKey {
  char key;  // the letter, lower case
  Point point;
};

inline constexpr BoardKey BOARD_KEYS[] = {
    {'l', TAP_LOGIN.centre()}, {'o', TAP_LOGOUT.centre()}, {'h', TAP_HACK.centre()},
    {'x', TAP_XFER.centre()},  {'t', TAP_TRASH.centre()},  {'b', TAP_BNC.centre()},
    {'m', TAP_SOUND.centre()}, {'p', TAP_PAUSE.centre()},  {'e', TAP_EXIT.centre()},
};

// F1, which has no letter, opens the help.
inline constexpr Point HELP_KEY_POINT = TAP_HELP.centre();

// The point a letter or digit key taps (0-9: the host slots); false for any
// other character.
constexpr bool boardKeyPoint(char key, Point& out) {
  if (key >= 'A' && key <= 'Z') key = static_cast<char>(key - 'A' + 'a');
  for (const BoardKey& entry : BOARD_KEYS) {
    if (entry.key == key) {
      out = entry.point;
      return true;
    }
  }
  if (key >= '0' && key <= '9') {
    out = MAP_SLOTS[key - '0'];
    return true;
  }
  return false;
}

}  // namespace korvanix::res
