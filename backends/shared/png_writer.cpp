#include "backends/shared/png_writer.hpp"

#include <png.h>

#include <csetjmp>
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

// The encoded file grows here, and what went wrong is kept for our own
// message: libpng prints nothing itself.
struct PngSink {
  std::string bytes;
  std::string reason;
};

void onPngError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  if (sink->reason.empty()) sink->reason = message != nullptr ? message : "libpng failed";
  png_longjmp(png, 1);
}

void onPngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<PngSink*>(png_get_io_ptr(png))
      ->bytes.append(reinterpret_cast<const char*>(data), length);
}

void flushNothing(png_structp /*png*/) {}

// The whole PNG in `sink.bytes`; false with the reason in `sink.reason`.
bool encodePng(const std::uint16_t* pixels, PngSink& sink) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(WIDTH) * HEIGHT * 3);
  for (int i = 0; i < WIDTH * HEIGHT; ++i)
    platform::widen565(pixels[i], &rgb[static_cast<std::size_t>(i) * 3]);
  std::vector<png_bytep> rows(HEIGHT);
  for (int y = 0; y < HEIGHT; ++y)
    rows[static_cast<std::size_t>(y)] = &rgb[static_cast<std::size_t>(y) * WIDTH * 3];

  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, &onPngError, &onPngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, &info);
    sink.reason = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, &appendBytes, &flushNothing);
  png_set_IHDR(png, info, WIDTH, HEIGHT, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool writeFramePng(const std::string& path, const std::uint16_t* pixels, std::string& error) {
  PngSink sink;
  if (!encodePng(pixels, sink)) {
    error = "cannot write " + platform::printable(path) + ": " + sink.reason;
    return false;
  }
  // A shot goes into a folder that is there: a mistyped folder is an error,
  // not a tree of new folders.
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    std::string why;
    if (!platform::isFolder(path.substr(0, slash), why)) {
      error = "cannot write " + platform::printable(path) + ": " + why;
      return false;
    }
  }
  // Written beside and renamed over, as the profile is: a full disk or a
  // file-size limit never leaves half a picture under the name.
  std::string reason;
  if (!platform::replaceProfileText(path, sink.bytes, reason)) {
    error = "cannot write " + reason;
    return false;
  }
  return true;
}

}  // namespace korvanix::shared
