#include "backends/shared/png_writer.hpp"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/folder.hpp"
#include "platform/log.hpp"
#include "platform/platform.hpp"
#include "platform/profile_file.hpp"
#include "platform/rgb565.hpp"
#include "res/layout.hpp"

namespace korvanix::shared {

namespace {

constexpr int WIDTH = res::SCREEN_WIDTH;
constexpr int HEIGHT = res::SCREEN_HEIGHT;

// Our own small encoder over zlib: libpng is not there for every system we
// build for, and a 240 x 320 RGB picture needs only IHDR, IDAT and IEND.
void appendBig32(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value >> 24);
  out += static_cast<char>(value >> 16);
  out += static_cast<char>(value >> 8);
  out += static_cast<char>(value);
}

void appendChunk(std::string& out, const char type[4], const std::uint8_t* data, std::size_t size) {
  appendBig32(out, static_cast<std::uint32_t>(size));
  const std::size_t start = out.size();
  out.append(type, 4);
  out.append(reinterpret_cast<const char*>(data), size);
  const auto* typed = reinterpret_cast<const Bytef*>(out.data() + start);
  appendBig32(out, static_cast<std::uint32_t>(::crc32(0L, typed, static_cast<uInt>(size + 4))));
}

int paeth(int left, int up, int upLeft) {
  const int guess = left + up - upLeft;
  const int toLeft = std::abs(guess - left);
  const int toUp = std::abs(guess - up);
  const int toUpLeft = std::abs(guess - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft) return left;
  return toUp <= toUpLeft ? up : upLeft;
}

// Each row filtered by whichever of the five filters leaves the smallest
// sum of bytes taken as signed, as libpng picks: what deflates best.
std::vector<std::uint8_t> filteredRows(const std::vector<std::uint8_t>& rgb) {
  constexpr std::size_t ROW = static_cast<std::size_t>(WIDTH) * 3;
  std::vector<std::uint8_t> out;
  out.reserve((ROW + 1) * HEIGHT);
  const std::vector<std::uint8_t> zeros(ROW, 0);
  std::uint8_t trial[5][ROW];
  for (int y = 0; y < HEIGHT; ++y) {
    const std::uint8_t* row = &rgb[static_cast<std::size_t>(y) * ROW];
    const std::uint8_t* above = y > 0 ? row - ROW : zeros.data();
    long best = -1;
    int chosen = 0;
    for (int filter = 0; filter < 5; ++filter) {
      long cost = 0;
      for (std::size_t i = 0; i < ROW; ++i) {
        const int left = i >= 3 ? row[i - 3] : 0;
        const int upLeft = i >= 3 ? above[i - 3] : 0;
        const int predicted = filter == 0   ? 0
                              : filter == 1 ? left
                              : filter == 2 ? above[i]
                              : filter == 3 ? (left + above[i]) / 2
                                            : paeth(left, above[i], upLeft);
        const auto value = static_cast<std::uint8_t>(row[i] - predicted);
        trial[filter][i] = value;
        cost += value < 128 ? value : 256 - value;
      }
      if (best < 0 || cost < best) {
        best = cost;
        chosen = filter;
      }
    }
    out.push_back(static_cast<std::uint8_t>(chosen));
    out.insert(out.end(), trial[chosen], trial[chosen] + ROW);
  }
  return out;
}

// The whole PNG in `bytes`; false with the reason.
bool encodePng(const std::uint16_t* pixels, std::string& bytes, std::string& reason) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(WIDTH) * HEIGHT * 3);
  for (int i = 0; i < WIDTH * HEIGHT; ++i)
    platform::widen565(pixels[i], &rgb[static_cast<std::size_t>(i) * 3]);
  const std::vector<std::uint8_t> raw = filteredRows(rgb);
  uLongf packedSize = ::compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (::compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK) {
    reason = "out of memory";
    return false;
  }
  static constexpr char SIGNATURE[] = "\x89PNG\r\n\x1a\n";
  bytes.assign(SIGNATURE, 8);
  std::string header;
  appendBig32(header, WIDTH);
  appendBig32(header, HEIGHT);
  // 8 bits a channel, RGB, deflate, adaptive filters, not interlaced.
  header += std::string("\x08\x02\x00\x00\x00", 5);
  appendChunk(bytes, "IHDR", reinterpret_cast<const std::uint8_t*>(header.data()), header.size());
  appendChunk(bytes, "IDAT", packed.data(), packedSize);
  appendChunk(bytes, "IEND", nullptr, 0);
  return true;
}

}  // namespace

bool writeFramePng(const std::string& path, const std::uint16_t* pixels, std::string& error) {
  std::string bytes;
  std::string why;
  if (!encodePng(pixels, bytes, why)) {
    error = "cannot write " + platform::printable(path) + ": " + why;
    return false;
  }
  // A shot goes into a folder that is there: a mistyped folder is an error,
  // not a tree of new folders.
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    if (!platform::isFolder(path.substr(0, slash), why)) {
      error = "cannot write " + platform::printable(path) + ": " + why;
      return false;
    }
  }
  // Written beside and renamed over, as the profile is: a full disk or a
  // file-size limit never leaves half a picture under the name.
  std::string reason;
  if (!platform::replaceProfileText(path, bytes, reason)) {
    error = "cannot write " + reason;
    return false;
  }
  return true;
}

}  // namespace korvanix::shared
