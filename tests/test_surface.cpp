// Pixels of the drawing surface: outlines, lines, text and pens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "gfx/page_decoder.hpp"
#include "gfx/surface.hpp"
#include "res/font.hpp"
#include "res/layout.hpp"
#include "res/resources.hpp"
#include "support/fake_seam.hpp"

namespace korvanix::gfx {
namespace {

using res::PAGE_BOARD;
using res::PAGE_GAME_OVER;
using res::PAGE_HELP;
using res::PAGE_PAUSED;
using res::PAGE_TITLE;
using res::SCREEN_HEIGHT;
using res::SCREEN_PIXELS;
using res::SCREEN_WIDTH;

class SurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setSystem(&machine_);
    createPens();
    createSurface(240, 320, 16);
    loadPage(PAGE_BOARD);
    drawPage();
    std::copy_n(backBuffer(), SCREEN_PIXELS, page_);
  }
  void TearDown() override { platform::setSystem(nullptr); }

  std::uint16_t at(int x, int y) const { return backBuffer()[y * SCREEN_WIDTH + x]; }
  bool changed(int x, int y) const { return at(x, y) != page_[y * SCREEN_WIDTH + x]; }
  int changedCount() const {
    int n = 0;
    for (int i = 0; i < SCREEN_PIXELS; ++i) n += backBuffer()[i] != page_[i];
    return n;
  }

  testing::FakeSeam machine_;
  std::uint16_t page_[SCREEN_PIXELS];
};

TEST_F(SurfaceTest, RectanglePaintsExactlyItsBorder) {
  drawRect(10, 20, 14, 24, COLOR_WHITE);
  for (int y = 20; y <= 24; ++y) {
    for (int x = 10; x <= 14; ++x) {
      const bool border = x == 10 || x == 14 || y == 20 || y == 24;
      if (border) {
        EXPECT_EQ(at(x, y), COLOR_WHITE) << "border pixel (" << x << ", " << y << ")";
      } else {
        EXPECT_FALSE(changed(x, y)) << "inner pixel (" << x << ", " << y << ")";
      }
    }
  }
  EXPECT_EQ(changedCount(), 16);
}

struct LineCase {
  const char* name;
  int x1, y1, x2, y2;
  std::vector<std::pair<int, int>> painted;
};

class LineTest : public SurfaceTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineTest, PaintsUpToButNotIncludingTheEndPoint) {
  const LineCase& c = GetParam();
  drawLine(c.x1, c.y1, c.x2, c.y2, COLOR_RED);
  for (const auto& [x, y] : c.painted)
    EXPECT_EQ(at(x, y), COLOR_RED) << "(" << x << ", " << y << ")";
  EXPECT_EQ(changedCount(), static_cast<int>(c.painted.size()));
  if (c.x1 != c.x2 || c.y1 != c.y2) {
    EXPECT_NE(at(c.x2, c.y2), COLOR_RED) << "end point painted";
  }
}

std::vector<std::pair<int, int>> run(int x1, int x2, int y) {
  std::vector<std::pair<int, int>> out;
  for (int x = x1; x <= x2; ++x) out.emplace_back(x, y);
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineTest,
    ::testing::Values(LineCase{"right", 5, 50, 15, 50, run(5, 14, 50)},
                      LineCase{"left", 15, 50, 5, 50, run(6, 15, 50)},
                      LineCase{"down", 7, 10, 7, 13, {{7, 10}, {7, 11}, {7, 12}}},
                      LineCase{"diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
                      LineCase{"no length", 9, 9, 9, 9, {}},
                      LineCase{"off the screen", -5, 319, 3, 319, run(0, 2, 319)}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST_F(SurfaceTest, PenKeysChooseTheirPenAndOtherKeysKeepTheLastOne) {
  drawLine(0, 100, 2, 100, 0x1234);  // before any pen: the default black pen
  EXPECT_EQ(at(0, 100), 0x0000);
  drawLine(0, 101, 2, 101, COLOR_ORANGE);
  drawLine(0, 102, 2, 102, 0x1234);
  EXPECT_EQ(at(0, 102), COLOR_ORANGE);
  drawLine(0, 103, 2, 103, 0x10000 | COLOR_GREEN);  // only the low 16 bits count
  EXPECT_EQ(at(0, 103), COLOR_GREEN);
}

TEST_F(SurfaceTest, TextIsCutAtTheScreensEdgeAndDoesNotWrap) {
  drawText(200, 100, "%s", "WWWWWWWWWWWW");
  int lit = 0;
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      if (!changed(x, y)) continue;
      ++lit;
      EXPECT_GE(x, 200) << "pixel wrapped to (" << x << ", " << y << ")";
      EXPECT_GE(y, 100);
      EXPECT_LT(y, 100 + res::textFont().cellHeight);
    }
  }
  EXPECT_GT(lit, 0);
  bool reachesEdge = false;
  for (int y = 100; y < 113; ++y) reachesEdge |= changed(239, y);
  EXPECT_TRUE(reachesEdge);
}

TEST_F(SurfaceTest, PercentInAnArgumentIsDrawnLiterally) {
  drawText(10, 10, "%s", "%d%%");
  std::vector<std::uint16_t> viaArgument(backBuffer(), backBuffer() + SCREEN_PIXELS);
  drawPage();
  drawString(10, 10, "%d%%");
  EXPECT_TRUE(std::equal(viaArgument.begin(), viaArgument.end(), backBuffer()));
  EXPECT_GT(changedCount(), 0);
}

TEST_F(SurfaceTest, EmptyTextDrawsNothing) {
  drawText(10, 10, "%s", "");
  EXPECT_EQ(changedCount(), 0);
}

TEST_F(SurfaceTest, TextUsesTheOneTextColour) {
  drawText(0, 0, "H");
  for (int i = 0; i < SCREEN_PIXELS; ++i) {
    if (backBuffer()[i] != page_[i]) {
      ASSERT_EQ(backBuffer()[i], TEXT_COLOR);
    }
  }
}

TEST_F(SurfaceTest, EveryPageDecodesAndReplacesTheWholeBackBuffer) {
  for (const int id : {PAGE_BOARD, PAGE_GAME_OVER, PAGE_HELP, PAGE_PAUSED, PAGE_TITLE}) {
    const res::Blob blob = res::pageBitmap(id);
    std::vector<std::uint16_t> decoded(SCREEN_PIXELS);
    std::string error;
    ASSERT_TRUE(decodePage(blob.data, blob.size, decoded.data(), error)) << id << ": " << error;
    for (int y = 0; y < SCREEN_HEIGHT; y += 7) drawLine(0, y, 240, y, COLOR_ORANGE);
    loadPage(id);
    drawPage();
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), backBuffer()))
        << "page " << id << " did not replace the previous frame";
  }
}

// The page's build is given its late pages at run time; one given stands in
// for the compiled-in page, and giving none brings that back.
TEST(ProvidedPages, StandInForTheCompiledInOnesAndOnlyForPageIds) {
  const res::Blob embedded = res::pageBitmap(PAGE_PAUSED);
  const res::Blob title = res::pageBitmap(PAGE_TITLE);
  ASSERT_FALSE(embedded.empty());
  EXPECT_FALSE(res::providePage(PAGE_PAUSED + 1000, title));
  EXPECT_TRUE(res::pageBitmap(PAGE_PAUSED + 1000).empty());
  ASSERT_TRUE(res::providePage(PAGE_PAUSED, title));
  EXPECT_EQ(res::pageBitmap(PAGE_PAUSED).data, title.data);
  EXPECT_TRUE(res::latePagesIn());
  ASSERT_TRUE(res::providePage(PAGE_PAUSED, {}));
  EXPECT_EQ(res::pageBitmap(PAGE_PAUSED).data, embedded.data);
  EXPECT_EQ(res::pageBitmap(PAGE_PAUSED).size, embedded.size);
  EXPECT_TRUE(res::latePagesIn());
}

TEST_F(SurfaceTest, PresentHandsTheWholeFrameToThePlatform) {
  drawRect(1, 1, 3, 3, COLOR_GREEN);
  presentFrame();
  ASSERT_TRUE(machine_.framePresented());
  EXPECT_TRUE(std::equal(backBuffer(), backBuffer() + SCREEN_PIXELS, machine_.lastFrame()));
}

}  // namespace
}  // namespace korvanix::gfx

namespace korvanix::gfx {
namespace {

// Glyphs are drawn from precomputed row masks; at and past the screen's edges
// they must still light exactly the pixels of their runs.
struct GlyphPlace {
  int x, y;
};

class GlyphEdgeTest : public SurfaceTest, public ::testing::WithParamInterface<GlyphPlace> {};

TEST_P(GlyphEdgeTest, EveryGlyphLightsExactlyItsRuns) {
  const auto [x, y] = GetParam();
  const res::FontData& font = res::textFont();
  for (int code = 33; code < 127; ++code) {
    drawPage();
    const char text[2] = {static_cast<char>(code), '\0'};
    drawString(x, y, text);
    std::vector<std::uint16_t> expected(page_, page_ + SCREEN_PIXELS);
    const res::Glyph& glyph = font.glyphs[code];
    for (int i = 0; i < glyph.spanCount; ++i) {
      const res::GlyphSpan& span = font.spans[glyph.firstSpan + i];
      for (int px = x + span.x; px < x + span.x + span.length; ++px) {
        const int py = y + span.row;
        if (px >= 0 && px < SCREEN_WIDTH && py >= 0 && py < SCREEN_HEIGHT) {
          expected[static_cast<std::size_t>(py * SCREEN_WIDTH + px)] = TEXT_COLOR;
        }
      }
    }
    for (int i = 0; i < SCREEN_PIXELS; ++i) {
      ASSERT_EQ(backBuffer()[i], expected[static_cast<std::size_t>(i)])
          << "'" << text << "' at (" << x << ", " << y << "): pixel (" << i % SCREEN_WIDTH << ", "
          << i / SCREEN_WIDTH << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Places, GlyphEdgeTest,
                         ::testing::Values(GlyphPlace{-3, 50}, GlyphPlace{0, 0},
                                           GlyphPlace{225, 100}, GlyphPlace{232, 7},
                                           GlyphPlace{239, 200}, GlyphPlace{100, -5},
                                           GlyphPlace{100, 310}, GlyphPlace{-20, -12}));

}  // namespace
}  // namespace korvanix::gfx
