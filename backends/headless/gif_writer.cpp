#include "backends/headless/gif_writer.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

#include "platform/rgb565.hpp"
#include "res/layout.hpp"

namespace korvanix::headless {

namespace {

constexpr int WIDTH = res::SCREEN_WIDTH;
constexpr int HEIGHT = res::SCREEN_HEIGHT;
constexpr std::size_t MOST_COLOURS = 256;

int appendBytes(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)
      ->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  return length;
}

std::string gifReason(int code) {
  const char* text = GifErrorString(code);
  return text != nullptr ? text : "giflib failed";
}

// The colours in a rectangle, sorted; at most MOST_COLOURS, the most used
// kept when a rectangle holds more (the game never draws that many).
std::vector<std::uint16_t> coloursOf(const std::uint16_t* pixels, int left, int top, int width,
                                     int height) {
  std::unordered_map<std::uint16_t, std::uint32_t> seen;
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x) ++seen[pixels[y * WIDTH + x]];
  std::vector<std::pair<std::uint32_t, std::uint16_t>> byUse;
  for (const auto& [colour, uses] : seen) byUse.emplace_back(uses, colour);
  std::sort(byUse.begin(), byUse.end(), std::greater<>());
  if (byUse.size() > MOST_COLOURS) byUse.resize(MOST_COLOURS);
  std::vector<std::uint16_t> colours;
  for (const auto& entry : byUse) colours.push_back(entry.second);
  std::sort(colours.begin(), colours.end());
  return colours;
}

bool holdsAll(const std::vector<std::uint16_t>& table, const std::vector<std::uint16_t>& colours) {
  return std::includes(table.begin(), table.end(), colours.begin(), colours.end());
}

// giflib copies the map it is handed.
ColorMapObject* makeMap(const std::vector<std::uint16_t>& colours) {
  int size = 2;
  while (static_cast<std::size_t>(size) < colours.size()) size *= 2;
  std::array<GifColorType, MOST_COLOURS> entries{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    std::uint8_t rgb[3];
    platform::widen565(colours[i], rgb);
    entries[i] = {rgb[0], rgb[1], rgb[2]};
  }
  return GifMakeMapObject(size, entries.data());
}

// The index of each colour; one absent from a full table takes the nearest.
std::uint8_t indexOf(const std::vector<std::uint16_t>& table, std::uint16_t colour) {
  const auto found = std::lower_bound(table.begin(), table.end(), colour);
  if (found != table.end() && *found == colour)
    return static_cast<std::uint8_t>(found - table.begin());
  std::uint8_t want[3];
  platform::widen565(colour, want);
  std::size_t best = 0;
  int bestDistance = 1 << 30;
  for (std::size_t i = 0; i < table.size(); ++i) {
    std::uint8_t have[3];
    platform::widen565(table[i], have);
    int distance = 0;
    for (int c = 0; c < 3; ++c) distance += (want[c] - have[c]) * (want[c] - have[c]);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return static_cast<std::uint8_t>(best);
}

}  // namespace

GifWriter::~GifWriter() {
  if (gif_ != nullptr) {
    int code = 0;
    EGifCloseFile(gif_, &code);
  }
}

bool GifWriter::start(const std::uint16_t* pixels, std::string& error) {
  int code = 0;
  gif_ = EGifOpen(&bytes_, &appendBytes, &code);
  if (gif_ == nullptr) {
    error = gifReason(code);
    return false;
  }
  EGifSetGifVersion(gif_, true);
  global_ = coloursOf(pixels, 0, 0, WIDTH, HEIGHT);
  ColorMapObject* map = makeMap(global_);
  const int status = EGifPutScreenDesc(gif_, WIDTH * scale_, HEIGHT * scale_, 8, 0, map);
  GifFreeMapObject(map);
  // Played round and round, as a shared clip is.
  const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  const GifByteType loopForever[] = {1, 0, 0};
  if (status == GIF_ERROR || EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, sizeof application, application) == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, sizeof loopForever, loopForever) == GIF_ERROR ||
      EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
    error = gifReason(gif_->Error);
    return false;
  }
  return true;
}

bool GifWriter::add(const std::uint16_t* pixels, std::uint32_t centiseconds, std::string& error) {
  const bool first = gif_ == nullptr;
  if (first && !start(pixels, error)) return false;
  // Only what changed since the last picture, which stays underneath.
  int left = 0;
  int top = 0;
  int right = WIDTH;
  int bottom = HEIGHT;
  if (!first) {
    right = -1;
    bottom = -1;
    left = WIDTH;
    top = HEIGHT;
    for (int y = 0; y < HEIGHT; ++y) {
      for (int x = 0; x < WIDTH; ++x) {
        if (pixels[y * WIDTH + x] == previous_[static_cast<std::size_t>(y * WIDTH + x)]) continue;
        left = std::min(left, x);
        right = std::max(right, x + 1);
        top = std::min(top, y);
        bottom = std::max(bottom, y + 1);
      }
    }
    // An unchanged picture still holds its time: one pixel again.
    if (right < 0) {
      left = top = 0;
      right = bottom = 1;
    }
  }
  previous_.assign(pixels, pixels + WIDTH * HEIGHT);
  const int width = right - left;
  const int height = bottom - top;
  const std::vector<std::uint16_t> colours = coloursOf(pixels, left, top, width, height);
  const bool local = !holdsAll(global_, colours);
  const std::vector<std::uint16_t>& table = local ? colours : global_;

  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = static_cast<int>(centiseconds);
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  ColorMapObject* map = local ? makeMap(table) : nullptr;
  bool ok =
      EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) != GIF_ERROR &&
      EGifPutImageDesc(gif_, left * scale_, top * scale_, width * scale_, height * scale_, false,
                       map) != GIF_ERROR;
  if (map != nullptr) GifFreeMapObject(map);
  std::vector<GifPixelType> row(static_cast<std::size_t>(width * scale_));
  for (int y = top; ok && y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const std::uint8_t index = indexOf(table, pixels[y * WIDTH + x]);
      std::fill_n(row.begin() + (x - left) * scale_, scale_, index);
    }
    for (int copy = 0; ok && copy < scale_; ++copy)
      ok = EGifPutLine(gif_, row.data(), static_cast<int>(row.size())) != GIF_ERROR;
  }
  if (!ok) error = gifReason(gif_->Error);
  return ok;
}

bool GifWriter::finish(std::string& error) {
  if (gif_ == nullptr) {
    error = "no picture to write";
    return false;
  }
  int code = 0;
  GifFileType* gif = gif_;
  gif_ = nullptr;
  if (EGifCloseFile(gif, &code) == GIF_ERROR) {
    error = gifReason(code);
    return false;
  }
  return true;
}

}  // namespace korvanix::headless
