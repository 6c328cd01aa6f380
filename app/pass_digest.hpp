// A digest of the whole state between two passes, cheap enough to take after
// every pass (no allocation, a few hundred words): a replay chains it over
// the passes between two checks, so a difference that heals before the next
// check is still caught.
#pragma once
#include <cstdint>

namespace korvanix::app {

// Folds the state into `hash` (FNV-1a 64 over 32-bit words, in four
// interleaved lanes folded together at the end): the
// loop's state, the record, the play, the tap latch, and what only the
// backend knows (the last tick count the game read, the sound).
std::uint64_t passDigest(std::uint64_t hash, std::uint32_t tick, bool soundPlaying);

}  // namespace korvanix::app
