// Decoding one image of an icon group (an ICO file) into RGBA, for the
// desktop window's icon. Handles the uncompressed palette images an icon
// group of the handheld holds (1, 4 and 8 bits per pixel) with their
// transparency mask; every offset is checked against the data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvanix::res {

struct IcoImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // R, G, B, A per pixel, top row first
};

namespace ico_detail {

inline std::uint32_t readU16(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}
inline std::uint32_t readU32(const std::uint8_t* p) {
  return readU16(p) | readU16(p + 2) << 16;
}
inline std::int32_t readI32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(readU32(p));
}
// Bytes in one bitmap row, padded to whole 32-bit words.
inline std::size_t rowBytes(std::size_t width, std::size_t bitsPerPixel) {
  return (width * bitsPerPixel + 31) / 32 * 4;
}

constexpr std::size_t DIRECTORY_SIZE = 6;
constexpr std::size_t ENTRY_SIZE = 16;
constexpr std::size_t INFO_HEADER_SIZE = 40;

}  // namespace ico_detail

// Decodes the image of `wantedSize` x `wantedSize` pixels; false when the
// group has none or it is damaged or of a kind not handled here.
inline bool decodeIcoImage(const std::uint8_t* data, std::size_t size, int wantedSize,
                           IcoImage& out) {
  using namespace ico_detail;
  if (data == nullptr || size < DIRECTORY_SIZE) return false;
  if (readU16(data) != 0 || readU16(data + 2) != 1) return false;
  const std::size_t count = readU16(data + 4);
  if (size < DIRECTORY_SIZE + count * ENTRY_SIZE) return false;

  for (std::size_t entry = 0; entry < count; ++entry) {
    const std::uint8_t* e = data + DIRECTORY_SIZE + entry * ENTRY_SIZE;
    // A stored 0 means 256.
    const int width = e[0] == 0 ? 256 : e[0];
    const int height = e[1] == 0 ? 256 : e[1];
    if (width != wantedSize || height != wantedSize) continue;
    const std::size_t length = readU32(e + 8);
    const std::size_t offset = readU32(e + 12);
    if (offset > size || length > size - offset || length < INFO_HEADER_SIZE) return false;
    const std::uint8_t* image = data + offset;

    const std::size_t headerSize = readU32(image);
    const std::int32_t bitmapWidth = readI32(image + 4);
    const std::int32_t bitmapHeight = readI32(image + 8);  // colour and mask rows together
    const std::uint32_t bitsPerPixel = readU16(image + 14);
    const std::uint32_t compression = readU32(image + 16);
    std::size_t colours = readU32(image + 32);
    if (headerSize < INFO_HEADER_SIZE || headerSize > length) return false;
    if (bitmapWidth != width || bitmapHeight != 2 * height || compression != 0) return false;
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8) return false;
    const std::size_t maxColours = std::size_t{1} << bitsPerPixel;
    if (colours == 0) colours = maxColours;
    if (colours > maxColours) return false;

    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    const std::size_t paletteOffset = headerSize;
    const std::size_t colourOffset = paletteOffset + colours * 4;
    const std::size_t colourRow = rowBytes(w, bitsPerPixel);
    const std::size_t maskOffset = colourOffset + colourRow * h;
    const std::size_t maskRow = rowBytes(w, 1);
    if (maskOffset + maskRow * h > length) return false;

    out.width = width;
    out.height = height;
    out.rgba.assign(w * h * 4, 0);
    for (std::size_t y = 0; y < h; ++y) {
      // Rows are stored bottom-up.
      const std::uint8_t* colourBits = image + colourOffset + (h - 1 - y) * colourRow;
      const std::uint8_t* maskBits = image + maskOffset + (h - 1 - y) * maskRow;
      for (std::size_t x = 0; x < w; ++x) {
        const std::size_t bit = x * bitsPerPixel;
        const std::uint32_t shift = 8 - bitsPerPixel - bit % 8;
        const std::size_t index = (colourBits[bit / 8] >> shift) & ((1u << bitsPerPixel) - 1);
        std::uint8_t* pixel = out.rgba.data() + (y * w + x) * 4;
        if (index < colours) {
          const std::uint8_t* bgr = image + paletteOffset + index * 4;
          pixel[0] = bgr[2];
          pixel[1] = bgr[1];
          pixel[2] = bgr[0];
        }
        const bool transparent = ((maskBits[x / 8] >> (7 - x % 8)) & 1) != 0;
        pixel[3] = transparent ? 0 : 255;
      }
    }
    return true;
  }
  return false;
}

}  // namespace korvanix::res
