// 32-bit arithmetic as the handheld did it: two's-complement wrap-around.
// A hand-edited profile can hold any 32-bit value, so the rules never rely
// on signed overflow (undefined in C++); they go through these helpers.
#pragma once
#include <cstdint>

namespace korvanix::game {

inline std::int32_t addWrap(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

inline std::int32_t subWrap(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

inline std::int32_t mulWrap(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// Truncating division; INT32_MIN / -1 wraps to INT32_MIN as the device's
// divide did instead of trapping.
inline std::int32_t divWrap(std::int32_t a, std::int32_t b) {
  if (b == -1) return subWrap(0, a);
  return a / b;
}

inline std::int32_t modWrap(std::int32_t a, std::int32_t b) {
  if (b == -1) return 0;
  return a % b;
}

}  // namespace korvanix::game
