// The tap latch: the window procedure stores the position of each
// stylus-down and raises a flag; the pages and the rules take the flag at
// most once per frame. One tap, not a queue: a newer stylus-down overwrites
// a pending one. The position is never cleared.
#pragma once
#include <cstdint>

namespace korvanix::platform {

struct TapLatch {
  std::int32_t tapPending = 0;
  std::int32_t tapX = 0;
  std::int32_t tapY = 0;
};

extern TapLatch tapLatch;

inline void latchStylusDown(std::uint32_t lParam) {
  tapLatch.tapPending = 1;
  tapLatch.tapX = static_cast<std::int32_t>(lParam & 0xFFFFu);
  tapLatch.tapY = static_cast<std::int32_t>(lParam >> 16);
}

// 1 and the flag cleared when a tap was pending, else 0.
inline std::uint16_t takeTap() {
  if (tapLatch.tapPending == 1) {
    tapLatch.tapPending = 0;
    return 1;
  }
  return 0;
}

inline std::uint16_t lastTapX() {
  return static_cast<std::uint16_t>(tapLatch.tapX);
}
inline std::uint16_t lastTapY() {
  return static_cast<std::uint16_t>(tapLatch.tapY);
}

}  // namespace korvanix::platform
