#pragma once
#include <cstdint>
#include <string>

namespace korvanix::shared {

// Writes a 240 x 320 RGB565 frame as an 8-bit RGB PNG, each channel widened
// by bit replication, replacing the file at `path` whole (never a partial
// picture). False with the reason in `error`.
bool writeFramePng(const std::string& path, const std::uint16_t* pixels, std::string& error);

}  // namespace korvanix::shared
