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
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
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
  EXPECT_FALSE(decodeIcoImage(real.data(), real.size(), 40, image)) << "no 40 x 40 image";
  EXPECT_FALSE(decodeIcoImage(nullptr, 0, 32, image));
  // The directory entry of the 32 x 32 image, which the window takes.
  std::size_t entry = 0;
  const std::size_t count = ico_detail::readU16(&real[4]);
  while (entry < count && real[6 + entry * 16] != 32) ++entry;
  ASSERT_LT(entry, count) << "no 32 x 32 image";
  const std::size_t dirEntry = 6 + entry * 16;
  const std::size_t length = ico_detail::readU32(&real[dirEntry + 8]);
  const std::size_t offset = ico_detail::readU32(&real[dirEntry + 12]);
  ASSERT_LE(offset + length, real.size());
  // Every cut short of the image's end loses part of it.
  for (std::size_t cut = 0; cut < offset + length; ++cut) {
    EXPECT_FALSE(decodeIcoImage(real.data(), cut, 32, image)) << "cut at " << cut;
  }
  auto notAnIcon = real;
  notAnIcon[2] = 2;  // a cursor file
  EXPECT_FALSE(decodeIcoImage(notAnIcon.data(), notAnIcon.size(), 32, image));
  auto farOffset = real;
  farOffset[dirEntry + 12 + 3] = 0x7F;  // the image is said to start 2 GB in
  EXPECT_FALSE(decodeIcoImage(farOffset.data(), farOffset.size(), 32, image));
  auto compressed = real;
  compressed[offset + 16] = 2;  // run-length coded
  EXPECT_FALSE(decodeIcoImage(compressed.data(), compressed.size(), 32, image));
  auto manyColours = real;
  const std::size_t bits = ico_detail::readU16(&real[offset + 14]);
  const std::uint32_t tooMany = (1u << bits) + 1;
  for (int i = 0; i < 4; ++i) {
    manyColours[offset + 32 + i] = static_cast<std::uint8_t>(tooMany >> (8 * i));
  }
  EXPECT_FALSE(decodeIcoImage(manyColours.data(), manyColours.size(), 32, image))
      << "more colours than " << bits << " bits can name";
}

}  // namespace
}  // namespace korvanix::res
