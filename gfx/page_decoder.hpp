// Decoding of the page pictures: 8-bit palettized BMP files, 240 x 320.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace korvanix::gfx {

// Decodes a BMP file (file header, 40-byte info header, palette, 8-bit
// indices, uncompressed, either row order) of exactly 240 x 320 into RGB565.
// False with the reason in `error` for anything else or a short file.
bool decodePage(const std::uint8_t* data, std::size_t size, std::uint16_t* pixels,
                std::string& error);

}  // namespace korvanix::gfx
