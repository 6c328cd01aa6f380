// The strip shown below the game's screen while a replay is watched: REPLAY,
// the time and the length, the speed, the position on a bar, and a mark at
// each event. Drawn into pixels of its own, so the game's are never touched;
// no SDL here, so it is tested without a window.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "res/layout.hpp"

namespace korvanix::sdl {

inline constexpr int STRIP_WIDTH = res::SCREEN_WIDTH;
inline constexpr int STRIP_HEIGHT = 28;
// The bar: a click between its ends seeks to that share of the replay.
inline constexpr int BAR_LEFT = 4;
inline constexpr int BAR_RIGHT = STRIP_WIDTH - 5;  // its last column
inline constexpr int BAR_TOP = 18;
inline constexpr int BAR_BOTTOM = 24;

struct StripView {
  std::uint32_t timeMs = 0;
  std::uint32_t lengthMs = 0;
  std::string speed;  // "1/4x" to "16x"
  bool paused = false;
  std::vector<std::uint32_t> marksMs;  // where the events are, in time
};

// "m:ss", or "h:mm:ss" from an hour.
std::string clockText(std::uint32_t ms);
// The strip, STRIP_WIDTH x STRIP_HEIGHT RGB565 pixels, row by row.
void drawStrip(const StripView& view, std::uint16_t* pixels);
// The time a click at column `x` of the strip seeks to.
std::uint32_t stripTimeAt(int x, std::uint32_t lengthMs);

}  // namespace korvanix::sdl
