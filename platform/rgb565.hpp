// How a screen pixel looks outside the game: each RGB565 channel widened to
// 8 bits by repeating its top bits, so white stays 255 and black 0.
#pragma once
#include <cstdint>

namespace korvanix::platform {

// Writes red, green and blue to rgb[0..2].
inline void widen565(std::uint16_t pixel, std::uint8_t* rgb) {
  const unsigned r = (pixel >> 11) & 0x1Fu;
  const unsigned g = (pixel >> 5) & 0x3Fu;
  const unsigned b = pixel & 0x1Fu;
  rgb[0] = static_cast<std::uint8_t>((r << 3) | (r >> 2));
  rgb[1] = static_cast<std::uint8_t>((g << 2) | (g >> 4));
  rgb[2] = static_cast<std::uint8_t>((b << 3) | (b >> 2));
}

}  // namespace korvanix::platform
