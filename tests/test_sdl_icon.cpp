// Decoding the icon group into the desktop window's icon: the real icon
// against the launcher's PNG of the same picture, and damaged or odd files.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "res/ico.hpp"
#include "res/resources.hpp"

namespace korvanix::res {
namespace {

const std::filesystem::path SOURCE_ROOT =
    std::filesystem::path(__FILE__).parent_path().parent_path();

// Reads a PNG as 8-bit RGBA; empty when it cannot.
std::vector<std::uint8_t> readPng(const std::filesystem::path& path, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return pixels;
}

TEST(IcoDecode, RealIconMatchesTheLauncherPicture) {
  const Blob icon = iconGroup(ICON_APP);
  ASSERT_FALSE(icon.empty());
  for (const int size : {32, 16}) {
    IcoImage image;
    ASSERT_TRUE(decodeIcoImage(icon.data, icon.size, size, image)) << size << " x " << size;
    EXPECT_EQ(image.width, size);
    EXPECT_EQ(image.height, size);
    int pngWidth = 0;
    int pngHeight = 0;
    const auto path =
        SOURCE_ROOT / "res/icon/hicolor" / ("korvanix-" + std::to_string(size) + ".png");
    const std::vector<std::uint8_t> expected = readPng(path, pngWidth, pngHeight);
    ASSERT_FALSE(expected.empty()) << "cannot read " << path;
    ASSERT_EQ(pngWidth, size);
    ASSERT_EQ(image.rgba.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (image.rgba[i] != expected[i]) {
        const std::size_t pixel = i / 4;
        FAIL() << size << " x " << size << ": first difference at (" << pixel % size << ", "
               << pixel / size << ") channel " << i % 4 << ": " << int{image.rgba[i]} << " vs "
               << int{expected[i]} << " in " << path;
      }
    }
  }
}

TEST(IcoDecode, RealIconIsOpaqueAndBlueCornered) {
  const Blob icon = iconGroup(ICON_APP);
  IcoImage image;
  ASSERT_TRUE(decodeIcoImage(icon.data, icon.size, 32, image));
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) ASSERT_EQ(image.rgba[i], 255) << i / 4;
  // Top row first: the top-left corner is the dark blue square's.
  EXPECT_GT(image.rgba[2], image.rgba[0]);
  EXPECT_GT(image.rgba[2], image.rgba[1]);
}

// A one-entry icon of `size` x `size` at `bits` per pixel, with the given
// palette, pixel indices (top row first) and transparent pixels.
std::vector<std::uint8_t> makeIco(int size, int bits, const std::vector<std::uint32_t>& palette,
                                  const std::vector<int>& indices, const std::vector<bool>& clear) {
  const std::size_t colourRow = (static_cast<std::size_t>(size) * bits + 31) / 32 * 4;
  const std::size_t maskRow = (static_cast<std::size_t>(size) + 31) / 32 * 4;
  std::vector<std::uint8_t> image(40 + palette.size() * 4 + (colourRow + maskRow) * size, 0);
  auto put32 = [](std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(&image[0], 40);
  put32(&image[4], static_cast<std::uint32_t>(size));
  put32(&image[8], static_cast<std::uint32_t>(size * 2));
  image[12] = 1;
  image[14] = static_cast<std::uint8_t>(bits);
  put32(&image[32], static_cast<std::uint32_t>(palette.size()));
  for (std::size_t i = 0; i < palette.size(); ++i) put32(&image[40 + i * 4], palette[i]);
  const std::size_t colours = 40 + palette.size() * 4;
  const std::size_t mask = colours + colourRow * size;
  for (int y = 0; y < size; ++y) {
    const std::size_t row = static_cast<std::size_t>(size - 1 - y);  // bottom-up
    for (int x = 0; x < size; ++x) {
      const auto index = static_cast<unsigned>(indices[y * size + x]);
      const std::size_t bit = static_cast<std::size_t>(x) * bits;
      image[colours + row * colourRow + bit / 8] |=
          static_cast<std::uint8_t>(index << (8 - bits - bit % 8));
      if (clear[y * size + x]) {
        image[mask + row * maskRow + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  std::vector<std::uint8_t> file(6 + 16 + image.size(), 0);
  file[2] = 1;
  file[4] = 1;
  file[6] = static_cast<std::uint8_t>(size);
  file[7] = static_cast<std::uint8_t>(size);
  file[12] = static_cast<std::uint8_t>(bits);
  put32(&file[14], static_cast<std::uint32_t>(image.size()));
  put32(&file[18], 22);
  std::copy(image.begin(), image.end(), file.begin() + 6 + 16);
  return file;
}

TEST(IcoDecode, PaletteOrderRowOrderAndMask) {
  // 2 x 2 at 1 bit: exercises the bottom-up rows, BGR palette order and the mask.
  const std::vector<std::uint32_t> palette{0x00102030, 0x00A0B0C0};  // stored B, G, R
  const auto file = makeIco(2, 1, palette, {0, 1, 1, 0}, {false, false, false, true});
  IcoImage image;
  ASSERT_TRUE(decodeIcoImage(file.data(), file.size(), 2, image));
  const std::vector<std::uint8_t> expected{0x10, 0x20, 0x30, 255, 0xA0, 0xB0, 0xC0, 255,
                                           0xA0, 0xB0, 0xC0, 255, 0x10, 0x20, 0x30, 0};
  EXPECT_EQ(image.rgba, expected);
}

TEST(IcoDecode, EightBitImage) {
  std::vector<std::uint32_t> palette(256, 0);
  palette[200] = 0x00112233;
  std::vector<int> indices(9, 0);
  indices[4] = 200;
  const auto file = makeIco(3, 8, palette, indices, std::vector<bool>(9, false));
  IcoImage image;
  ASSERT_TRUE(decodeIcoImage(file.data(), file.size(), 3, image));
  EXPECT_EQ(image.rgba[4 * 4 + 0], 0x11);
  EXPECT_EQ(image.rgba[4 * 4 + 2], 0x33);
  EXPECT_EQ(image.rgba[0], 0);
}

TEST(IcoDecode, RefusesWhatItCannotRead) {
  const Blob icon = iconGroup(ICON_APP);
  const std::vector<std::uint8_t> real(icon.data, icon.data + icon.size);
  IcoImage image;
  EXPECT_FALSE(decodeIcoImage(real.data(), real.size(), 48, image)) << "no 48 x 48 image";
  EXPECT_FALSE(decodeIcoImage(nullptr, 0, 32, image));
  // Every cut short of the whole file loses part of the 32 x 32 image.
  for (std::size_t length = 0; length < 0x26 + 0x2E8; ++length) {
    EXPECT_FALSE(decodeIcoImage(real.data(), length, 32, image)) << "cut at " << length;
  }
  auto notAnIcon = real;
  notAnIcon[2] = 2;  // a cursor file
  EXPECT_FALSE(decodeIcoImage(notAnIcon.data(), notAnIcon.size(), 32, image));
  auto farOffset = real;
  farOffset[6 + 12 + 3] = 0x7F;  // the image is said to start 2 GB in
  EXPECT_FALSE(decodeIcoImage(farOffset.data(), farOffset.size(), 32, image));
  auto compressed = real;
  compressed[0x26 + 16] = 2;  // run-length coded
  EXPECT_FALSE(decodeIcoImage(compressed.data(), compressed.size(), 32, image));
  auto manyColours = real;
  manyColours[0x26 + 32] = 17;  // more colours than 4 bits can name
  EXPECT_FALSE(decodeIcoImage(manyColours.data(), manyColours.size(), 32, image));
}

}  // namespace
}  // namespace korvanix::res
