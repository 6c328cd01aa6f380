#include "game/random.hpp"

#include "platform/platform.hpp"

namespace korvanix::game {

std::int32_t randomBelow(std::int32_t n) {
  // Unsigned, so a tick count of 2^31 or more still draws 0..n-1 (read as
  // signed it would give 0 or a negative value and index out of the tables).
  const std::uint32_t r = platform::tickMs() % static_cast<std::uint32_t>(n);
  const std::uint32_t start = platform::tickMs();
  // The wait is part of the game: a spawn's draws stretch its frame, and the
  // next frame's dtMs makes the time up.
  platform::system().spinUntil(start, r);
  return static_cast<std::int32_t>(r);
}

}  // namespace korvanix::game
