// The game's only source of chance: the millisecond tick count.
#pragma once
#include <cstdint>

namespace korvanix::game {

// A value from 0 to n - 1 taken from the tick count; then waits (busily) as
// many milliseconds as the value drawn, so the next draw reads a later tick.
// n must be positive.
std::int32_t randomBelow(std::int32_t n);

}  // namespace korvanix::game
