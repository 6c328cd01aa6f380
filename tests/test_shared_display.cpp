// The desktop window's arithmetic: where the enlarged screen sits, which
// screen pixel a click or a touch lands on, and the first window's size.
#include <gtest/gtest.h>

#include <ostream>

#include "backends/shared/display_math.hpp"

namespace korvanix::shared {

std::ostream& operator<<(std::ostream& out, const PictureRect& r) {
  return out << "{x " << r.x << ", y " << r.y << ", " << r.width << " x " << r.height << ", scale "
             << r.scale << "}";
}
std::ostream& operator<<(std::ostream& out, const ScreenPoint& p) {
  return out << "(" << p.x << ", " << p.y << ")";
}
std::ostream& operator<<(std::ostream& out, const WindowSize& s) {
  return out << s.width << " x " << s.height;
}

namespace {

struct PictureCase {
  int outputWidth, outputHeight;
  PictureRect expected;
};

class PictureRectTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureRectTest, LargestWholeScaleCentred) {
  const auto& [width, height, expected] = GetParam();
  EXPECT_EQ(pictureRect(width, height), expected) << "output " << width << " x " << height;
}

INSTANTIATE_TEST_SUITE_P(Outputs, PictureRectTest,
                         ::testing::Values(
                             // Exact multiples fill the output.
                             PictureCase{240, 320, {0, 0, 240, 320, 1}},
                             PictureCase{480, 640, {0, 0, 480, 640, 2}},
                             PictureCase{720, 960, {0, 0, 720, 960, 3}},
                             // One pixel short of the next scale keeps the smaller one.
                             PictureCase{719, 960, {119, 160, 480, 640, 2}},
                             PictureCase{720, 959, {120, 159, 480, 640, 2}},
                             // Square and wide windows: bars on the sides, odd space split evenly.
                             PictureCase{700, 700, {110, 30, 480, 640, 2}},
                             PictureCase{1279, 959, {399, 159, 480, 640, 2}},
                             PictureCase{1920, 1080, {600, 60, 720, 960, 3}},
                             PictureCase{1280, 1024, {280, 32, 720, 960, 3}},
                             // A HiDPI drawable of a 700 x 700 window.
                             PictureCase{1400, 1400, {220, 60, 960, 1280, 4}},
                             // Smaller than the screen: still sharp, the middle shown.
                             PictureCase{239, 320, {-1, 0, 240, 320, 1}},
                             PictureCase{200, 300, {-20, -10, 240, 320, 1}},
                             PictureCase{0, 0, {-120, -160, 240, 320, 1}}));

struct PointerCase {
  const char* what;
  int windowX, windowY, windowWidth, windowHeight, outputWidth, outputHeight;
  bool inside;
  ScreenPoint expected;
};

class WindowToScreenTest : public ::testing::TestWithParam<PointerCase> {};

TEST_P(WindowToScreenTest, MapsOrRejects) {
  const PointerCase& c = GetParam();
  ScreenPoint point{-1, -1};
  const bool inside = windowToScreen(c.windowX, c.windowY, c.windowWidth, c.windowHeight,
                                     c.outputWidth, c.outputHeight, point);
  EXPECT_EQ(inside, c.inside) << c.what;
  if (c.inside) {
    EXPECT_EQ(point, c.expected) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pointers, WindowToScreenTest,
    ::testing::Values(
        PointerCase{"top-left corner at 2x", 0, 0, 480, 640, 480, 640, true, {0, 0}},
        PointerCase{
            "second output pixel is still screen pixel 0", 1, 1, 480, 640, 480, 640, true, {0, 0}},
        PointerCase{"next screen pixel at 2x", 2, 3, 480, 640, 480, 640, true, {1, 1}},
        PointerCase{"bottom-right corner at 2x", 479, 639, 480, 640, 480, 640, true, {239, 319}},
        PointerCase{
            "unscaled window, bottom-right", 239, 319, 240, 320, 240, 320, true, {239, 319}},
        PointerCase{"left bar", 109, 350, 700, 700, 700, 700, false, {}},
        PointerCase{"first pixel right of the left bar", 110, 30, 700, 700, 700, 700, true, {0, 0}},
        PointerCase{
            "last pixel before the right bar", 589, 669, 700, 700, 700, 700, true, {239, 319}},
        PointerCase{"right bar", 590, 300, 700, 700, 700, 700, false, {}},
        PointerCase{"top bar", 300, 29, 700, 700, 700, 700, false, {}},
        PointerCase{"bottom bar", 300, 670, 700, 700, 700, 700, false, {}},
        PointerCase{"outside the window", -1, 100, 480, 640, 480, 640, false, {}},
        PointerCase{"title-page login button through the bars",
                    350,
                    260,
                    700,
                    700,
                    700,
                    700,
                    true,
                    {120, 115}},
        // HiDPI: window points are twice the size of output pixels.
        PointerCase{"HiDPI top-left of the picture", 55, 15, 350, 350, 700, 700, true, {0, 0}},
        PointerCase{"HiDPI left bar", 54, 100, 350, 350, 700, 700, false, {}},
        PointerCase{"HiDPI bottom-right", 294, 334, 350, 350, 700, 700, true, {239, 319}},
        PointerCase{"HiDPI 4x picture, top-left", 110, 30, 700, 700, 1400, 1400, true, {0, 0}},
        PointerCase{
            "HiDPI 4x picture, bottom-right", 589, 669, 700, 700, 1400, 1400, true, {239, 319}},
        PointerCase{"HiDPI 4x picture, middle", 350, 350, 700, 700, 1400, 1400, true, {120, 160}},
        PointerCase{"a window not yet sized", 10, 10, 0, 0, 480, 640, false, {}}));

struct FingerCase {
  double x, y;
  int outputWidth, outputHeight;
  bool inside;
  ScreenPoint expected;
};

class FingerToScreenTest : public ::testing::TestWithParam<FingerCase> {};

TEST_P(FingerToScreenTest, MapsOrRejects) {
  const FingerCase& c = GetParam();
  ScreenPoint point{-1, -1};
  EXPECT_EQ(fingerToScreen(c.x, c.y, c.outputWidth, c.outputHeight, point), c.inside)
      << "finger at (" << c.x << ", " << c.y << ")";
  if (c.inside) {
    EXPECT_EQ(point, c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Fingers, FingerToScreenTest,
                         ::testing::Values(FingerCase{0.0, 0.0, 480, 640, true, {0, 0}},
                                           FingerCase{0.5, 0.5, 480, 640, true, {120, 160}},
                                           FingerCase{0.999, 0.999, 480, 640, true, {239, 319}},
                                           FingerCase{1.0, 1.0, 480, 640, false, {}},
                                           FingerCase{0.1, 0.5, 700, 700, false, {}},
                                           FingerCase{0.5, 0.5, 1400, 1400, true, {120, 160}}));

struct DesktopCase {
  int usableWidth, usableHeight;
  WindowSize expected;
};

class FirstWindowTest : public ::testing::TestWithParam<DesktopCase> {};

TEST_P(FirstWindowTest, LargestMultipleWithRoomToSpare) {
  const auto& [width, height, expected] = GetParam();
  const WindowSize size = firstWindowSize(width, height);
  EXPECT_EQ(size, expected) << "usable " << width << " x " << height;
  // Whatever the desktop, the window keeps the screen's shape.
  EXPECT_EQ(size.width * SCREEN_HEIGHT, size.height * SCREEN_WIDTH);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, FirstWindowTest,
    ::testing::Values(DesktopCase{1920, 1040, {720, 960}},  // full HD with a panel
                      DesktopCase{1280, 1024, {720, 960}},
                      DesktopCase{1366, 728, {480, 640}},   // small laptop
                      DesktopCase{1920, 1023, {480, 640}},  // one pixel short of room for 3x
                      DesktopCase{2560, 1400, {960, 1280}}, DesktopCase{3840, 2120, {1440, 1920}},
                      DesktopCase{800, 600, {240, 320}},
                      DesktopCase{1024, 300, {240, 320}},  // too small: the minimum window
                      DesktopCase{0, 0, {240, 320}}));

struct ScaleCase {
  int asked, usableWidth, usableHeight, expected;
};

class WindowScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(WindowScaleTest, AskedScaleShrinksToWhatTheDisplayHolds) {
  const auto& [asked, width, height, expected] = GetParam();
  EXPECT_EQ(fittingScale(asked, width, height), expected)
      << "--window-scale " << asked << " on " << width << " x " << height;
}

INSTANTIATE_TEST_SUITE_P(
    Displays, WindowScaleTest,
    ::testing::Values(ScaleCase{3, 1024, 740, 2},  // 960 high on a 768 screen: the title bar off it
                      ScaleCase{9, 1024, 740, 2}, ScaleCase{2, 1024, 740, 2},
                      ScaleCase{1, 1024, 740, 1}, ScaleCase{3, 1920, 1040, 3},
                      ScaleCase{16, 3840, 2120, 6}, ScaleCase{4, 800, 300, 1},  // never below 1
                      ScaleCase{5, 0, 0, 1}));

}  // namespace
}  // namespace korvanix::shared
