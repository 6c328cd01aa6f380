#pragma once
#include <cstdint>
#include <string>

namespace korvanix::headless {

// Writes a 240 x 320 RGB565 frame as an 8-bit RGB PNG, each channel widened
// by bit replication. False with the reason in `error`.
bool writeFramePng(const std::string& path, const std::uint16_t* pixels, std::string& error);

// The 8-bit channels a 565 pixel shows as.
inline void widen565(std::uint16_t pixel, std::uint8_t rgb[3]) {
  const unsigned r = (pixel >> 11) & 0x1Fu;
  const unsigned g = (pixel >> 5) & 0x3Fu;
  const unsigned b = pixel & 0x1Fu;
  rgb[0] = static_cast<std::uint8_t>((r << 3) | (r >> 2));
  rgb[1] = static_cast<std::uint8_t>((g << 2) | (g >> 4));
  rgb[2] = static_cast<std::uint8_t>((b << 3) | (b >> 2));
}

}  // namespace korvanix::headless
