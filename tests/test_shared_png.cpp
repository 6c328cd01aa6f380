// Our PNG writer, read back by libpng, which checks every chunk's CRC and
// the deflate stream: each pixel is the RGB565 one widened, whatever filter
// a row was given; a shot into a missing folder is refused.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "backends/shared/png_writer.hpp"
#include "platform/rgb565.hpp"
#include "res/layout.hpp"

namespace korvanix::shared {
namespace {

constexpr int WIDTH = res::SCREEN_WIDTH;
constexpr int HEIGHT = res::SCREEN_HEIGHT;
constexpr std::size_t PIXELS = static_cast<std::size_t>(WIDTH) * HEIGHT;

class PngWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("korvanix-png-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directory(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // libpng's reading of the file, as 8-bit RGB rows; fails the test on any
  // error it reports.
  std::vector<std::uint8_t> readBack(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<std::uint8_t> rgb;
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_read_struct(&png, &info, nullptr);
      std::fclose(file);
      ADD_FAILURE() << "libpng refused " << path;
      return {};
    }
    png_init_io(png, file);
    png_read_info(png, info);
    EXPECT_EQ(png_get_image_width(png, info), static_cast<png_uint_32>(WIDTH));
    EXPECT_EQ(png_get_image_height(png, info), static_cast<png_uint_32>(HEIGHT));
    EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(png_get_bit_depth(png, info), 8);
    rgb.resize(PIXELS * 3);
    std::vector<png_bytep> rows(HEIGHT);
    for (int y = 0; y < HEIGHT; ++y) rows[y] = &rgb[static_cast<std::size_t>(y) * WIDTH * 3];
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return rgb;
  }

  std::filesystem::path folder_;
};

// Frames that drive each filter: flat (none, up), ramps across and down
// (sub, up, average), and noise, where Paeth and the rest are all tried.
std::vector<std::uint16_t> frame(int kind) {
  std::vector<std::uint16_t> pixels(PIXELS);
  std::mt19937 noise(7);
  for (int y = 0; y < HEIGHT; ++y) {
    for (int x = 0; x < WIDTH; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * WIDTH + x;
      switch (kind) {
        case 0:
          pixels[i] = 0;
          break;
        case 1:
          pixels[i] = 0xFFFF;
          break;
        case 2:
          pixels[i] = static_cast<std::uint16_t>(x * 273 + y * 7);
          break;
        case 3:
          pixels[i] = static_cast<std::uint16_t>((x ^ y) * 0x0821);
          break;
        default:
          pixels[i] = static_cast<std::uint16_t>(noise());
          break;
      }
    }
  }
  return pixels;
}

TEST_F(PngWriterTest, EveryPixelReadsBackAsItsWidenedColour) {
  for (int kind = 0; kind < 5; ++kind) {
    SCOPED_TRACE("frame " + std::to_string(kind));
    const std::vector<std::uint16_t> pixels = frame(kind);
    const std::string path = (folder_ / "shot.png").string();
    std::string error;
    ASSERT_TRUE(writeFramePng(path, pixels.data(), error)) << error;
    const std::vector<std::uint8_t> rgb = readBack(path);
    ASSERT_EQ(rgb.size(), PIXELS * 3);
    for (std::size_t i = 0; i < PIXELS; ++i) {
      std::uint8_t expected[3];
      platform::widen565(pixels[i], expected);
      ASSERT_TRUE(rgb[i * 3] == expected[0] && rgb[i * 3 + 1] == expected[1] &&
                  rgb[i * 3 + 2] == expected[2])
          << "pixel " << i % WIDTH << ", " << i / WIDTH;
    }
  }
}

TEST_F(PngWriterTest, AShotIntoAMissingFolderIsRefusedAndMakesNone) {
  const std::vector<std::uint16_t> pixels = frame(2);
  const std::string path = (folder_ / "no-such" / "shot.png").string();
  std::string error;
  EXPECT_FALSE(writeFramePng(path, pixels.data(), error));
  EXPECT_NE(error.find("no-such/shot.png"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "no-such"));
}

}  // namespace
}  // namespace korvanix::shared
