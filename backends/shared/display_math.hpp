// The arithmetic of the desktop window, kept free of SDL so it can be
// tested: where the 240 x 320 picture sits in the window, which screen
// pixel a pointer lands on, and how big the first window is.
#pragma once
#include <algorithm>

#include "res/layout.hpp"

namespace korvanix::shared {

using res::SCREEN_HEIGHT;
using res::SCREEN_WIDTH;

// The picture in output (drawable) pixels: a whole-number enlargement,
// centred, with black bars around it.
struct PictureRect {
  int x = 0;
  int y = 0;
  int width = SCREEN_WIDTH;
  int height = SCREEN_HEIGHT;
  int scale = 1;
  constexpr bool operator==(const PictureRect&) const = default;
};

struct ScreenPoint {
  int x = 0;
  int y = 0;
  constexpr bool operator==(const ScreenPoint&) const = default;
};

struct WindowSize {
  int width = SCREEN_WIDTH;
  int height = SCREEN_HEIGHT;
  constexpr bool operator==(const WindowSize&) const = default;
};

// The largest whole scale that fits, never below 1: a smaller output than
// the screen shows the middle of the picture rather than a blurred one.
// `stripRows` more rows of the screen's width go below it (a replay's strip).
constexpr int wholeScale(int width, int height, int stripRows = 0) {
  return std::max(1, std::min(width / SCREEN_WIDTH, height / (SCREEN_HEIGHT + stripRows)));
}

constexpr PictureRect pictureRect(int outputWidth, int outputHeight, int stripRows = 0) {
  const int scale = wholeScale(outputWidth, outputHeight, stripRows);
  const int width = SCREEN_WIDTH * scale;
  const int height = SCREEN_HEIGHT * scale;
  // Halving towards negative infinity keeps a cropped picture centred too.
  const int x = (outputWidth - width) >> 1;
  const int y = (outputHeight - (SCREEN_HEIGHT + stripRows) * scale) >> 1;
  return {x, y, width, height, scale};
}

// A point in output pixels to a pixel of the strip below the picture
// (`stripRows` high); false anywhere else.
constexpr bool outputToStrip(const PictureRect& picture, int stripRows, double outputX,
                             double outputY, ScreenPoint& out) {
  const double relativeX = outputX - picture.x;
  const double relativeY = outputY - (picture.y + picture.height);
  if (!(relativeX >= 0.0 && relativeX < picture.width)) return false;
  if (!(relativeY >= 0.0 && relativeY < stripRows * picture.scale)) return false;
  out.x = static_cast<int>(relativeX / picture.scale);
  out.y = static_cast<int>(relativeY / picture.scale);
  return true;
}

// A point in output pixels (fractions allowed) to a screen pixel; false on
// the bars or outside.
constexpr bool outputToScreen(const PictureRect& picture, double outputX, double outputY,
                              ScreenPoint& out) {
  const double relativeX = outputX - picture.x;
  const double relativeY = outputY - picture.y;
  if (!(relativeX >= 0.0 && relativeX < picture.width)) return false;
  if (!(relativeY >= 0.0 && relativeY < picture.height)) return false;
  out.x = static_cast<int>(relativeX / picture.scale);
  out.y = static_cast<int>(relativeY / picture.scale);
  return true;
}

// A mouse position in window coordinates, which on a HiDPI desktop are
// coarser than output pixels: the middle of the pointer's window pixel is
// what counts.
constexpr bool windowToScreen(int windowX, int windowY, int windowWidth, int windowHeight,
                              int outputWidth, int outputHeight, ScreenPoint& out,
                              int stripRows = 0) {
  if (windowWidth <= 0 || windowHeight <= 0) return false;
  const double outputX = (windowX + 0.5) * outputWidth / windowWidth;
  const double outputY = (windowY + 0.5) * outputHeight / windowHeight;
  return outputToScreen(pictureRect(outputWidth, outputHeight, stripRows), outputX, outputY, out);
}

// The same for the strip below the picture.
constexpr bool windowToStrip(int windowX, int windowY, int windowWidth, int windowHeight,
                             int outputWidth, int outputHeight, int stripRows, ScreenPoint& out) {
  if (windowWidth <= 0 || windowHeight <= 0) return false;
  const double outputX = (windowX + 0.5) * outputWidth / windowWidth;
  const double outputY = (windowY + 0.5) * outputHeight / windowHeight;
  return outputToStrip(pictureRect(outputWidth, outputHeight, stripRows), stripRows, outputX,
                       outputY, out);
}

// A touch position, given as fractions of the window (0 to 1).
constexpr bool fingerToScreen(double fractionX, double fractionY, int outputWidth, int outputHeight,
                              ScreenPoint& out) {
  return outputToScreen(pictureRect(outputWidth, outputHeight), fractionX * outputWidth,
                        fractionY * outputHeight, out);
}

// Room left around the first window for its frame and title bar.
inline constexpr int WINDOW_MARGIN = 64;

// The first window: the largest whole multiple of the screen that fits the
// desktop's usable area with room to spare for the frame and title bar.
constexpr WindowSize firstWindowSize(int usableWidth, int usableHeight) {
  const int scale = wholeScale(usableWidth - WINDOW_MARGIN, usableHeight - WINDOW_MARGIN);
  return {SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale};
}

// The scale a --window-scale of `asked` gets: the largest whole one up to
// it whose window, with its frame, fits the usable area; never below 1.
constexpr int fittingScale(int asked, int usableWidth, int usableHeight) {
  return std::max(
      1, std::min(asked, wholeScale(usableWidth - WINDOW_MARGIN, usableHeight - WINDOW_MARGIN)));
}

}  // namespace korvanix::shared
