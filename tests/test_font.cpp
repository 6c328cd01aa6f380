// Checks the baked text face: the layout rules the drawing code relies on,
// the size it was baked at, and the shapes of a few glyphs, so that a rebake
// that moves or reshapes the letters does not slip through unnoticed.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "res/font.hpp"

namespace {

using korvanix::res::FontData;
using korvanix::res::Glyph;
using korvanix::res::GlyphSpan;
using korvanix::res::textFont;

constexpr int kCellHeight = 13;
constexpr int kAscent = 10;

const Glyph& glyphOf(char c) {
  return textFont().glyphs[static_cast<unsigned char>(c)];
}

std::vector<GlyphSpan> spansOf(char c) {
  const Glyph& g = glyphOf(c);
  const GlyphSpan* first = textFont().spans + g.firstSpan;
  return {first, first + g.spanCount};
}

int textWidth(const std::string& text) {
  int width = 0;
  for (char c : text) width += glyphOf(c).advance;
  return width;
}

// The glyph drawn with its pen at column 0 of a cell-high picture as wide as
// its advance; '#' is a lit pixel. Pixels outside that box are reported.
std::vector<std::string> picture(char c) {
  const Glyph& g = glyphOf(c);
  std::vector<std::string> rows(kCellHeight, std::string(g.advance, '.'));
  for (const GlyphSpan& s : spansOf(c)) {
    for (int k = 0; k < s.length; ++k) {
      const int x = s.x + k;
      if (s.row >= kCellHeight || x < 0 || x >= g.advance) {
        ADD_FAILURE() << "'" << c << "' has a pixel at row " << int{s.row} << ", x " << x
                      << " outside its box";
        continue;
      }
      rows[s.row][static_cast<size_t>(x)] = '#';
    }
  }
  return rows;
}

TEST(FontLayout, CellMetricsMatchTheBakedSize) {
  EXPECT_EQ(textFont().cellHeight, kCellHeight);
  EXPECT_EQ(textFont().ascent, kAscent);
  EXPECT_LT(textFont().ascent, textFont().cellHeight);
}

TEST(FontLayout, PrintableGlyphsAdvanceAndStayInsideTheCell) {
  const FontData& font = textFont();
  for (int code = 32; code <= 126; ++code) {
    SCOPED_TRACE("code " + std::to_string(code));
    const Glyph& g = font.glyphs[code];
    EXPECT_GT(g.advance, 0);
    std::vector<std::string> lit(static_cast<size_t>(font.cellHeight));
    int previousRow = -1;
    int previousEnd = -1000;
    for (int i = 0; i < g.spanCount; ++i) {
      const GlyphSpan& s = font.spans[g.firstSpan + i];
      EXPECT_GT(s.length, 0);
      ASSERT_LT(s.row, font.cellHeight);
      // Runs come row by row, left to right, and never touch or overlap: a
      // run that met its neighbour should have been one run.
      if (s.row == previousRow) {
        EXPECT_GT(s.x, previousEnd) << "row " << int{s.row};
      } else {
        EXPECT_GT(s.row, previousRow);
      }
      previousRow = s.row;
      previousEnd = s.x + s.length;
      // A glyph may lean a pixel past its pen box (the tail of 'j'), no more.
      EXPECT_GE(s.x, -1);
      EXPECT_LE(s.x + s.length, g.advance + 1);
    }
    if (code != ' ') {
      EXPECT_GT(g.spanCount, 0);
    }
  }
}

TEST(FontLayout, SpaceAndUnbakedCodesDrawNothing) {
  EXPECT_EQ(glyphOf(' ').spanCount, 0);
  EXPECT_GT(glyphOf(' ').advance, 0);
  for (int code : {0, 1, 9, 10, 13, 31, 127}) {
    SCOPED_TRACE("code " + std::to_string(code));
    EXPECT_EQ(textFont().glyphs[code].spanCount, 0);
    EXPECT_EQ(textFont().glyphs[code].advance, 0);
  }
}

TEST(FontLayout, AllSpansBelongToExactlyOneGlyph) {
  // The glyphs' runs tile the run table from its start without gaps, so no
  // glyph reads another's pixels.
  int next = 0;
  for (int code = 0; code < 128; ++code) {
    const Glyph& g = textFont().glyphs[code];
    if (g.spanCount == 0) continue;
    EXPECT_EQ(g.firstSpan, next) << "code " << code;
    next = g.firstSpan + g.spanCount;
  }
  EXPECT_GT(next, 0);
}

TEST(FontSize, AverageWidthIsAboutSixPixels) {
  // Frequency-weighted mean advance of a-z and the space, per 1000.
  constexpr int kWeights[27] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6,  35, 20, 56,
                                56, 17, 4,  49, 56,  71, 31, 10, 18, 3, 18, 2,  166};
  int sum = 0;
  for (int i = 0; i < 27; ++i) sum += kWeights[i] * glyphOf(i < 26 ? 'a' + i : ' ').advance;
  const double average = sum / 1000.0;
  EXPECT_NEAR(average, 6.0, 0.45);
  EXPECT_EQ(glyphOf('x').advance, 7);
}

TEST(FontSize, DigitsShareOneAdvanceSoNumbersLineUp) {
  for (char c = '1'; c <= '9'; ++c) EXPECT_EQ(glyphOf(c).advance, glyphOf('0').advance) << c;
}

TEST(FontSize, ConsoleLinesFitOnTheScreen) {
  struct Case {
    const char* text;
    int width;
  };
  const Case cases[] = {
      {"Welcome to the console", 135},
      {">Tap on [HELP] for instructions.", 179},
      {"bounce.added: 12.34.56.proxy", 174},
      {"$100", 28},
      {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textWidth(c.text), c.width) << c.text;
    EXPECT_LE(textWidth(c.text), 238) << c.text;
  }
}

TEST(FontShapes, PinnedGlyphsKeepTheirPixels) {
  struct Case {
    char c;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {'A',
       {".........", ".........", "....##...", "...####..", "...####..", "...#..#..", "..##..##.",
        "..######.", "..##..##.", ".##....##", ".........", ".........", "........."}},
      {'g',
       {".......", ".......", ".......", ".......", "..#####", ".##..##", ".##..##", ".##..##",
        ".##..##", "..#####", ".....##", "..####.", "......."}},
      {'5',
       {".......", ".......", ".#####.", ".##....", ".##....", ".#####.", ".....##", ".....##",
        ".....##", ".#####.", ".......", ".......", "......."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("glyph '") + c.c + "'");
    EXPECT_EQ(picture(c.c), c.rows);
  }
}

TEST(FontShapes, BaselineSitsAtTheAscent) {
  // Capitals and x-height letters end on the row just above the baseline;
  // descenders reach below it but stay inside the cell.
  auto lastRow = [](char c) {
    int last = -1;
    for (const GlyphSpan& s : spansOf(c)) last = std::max(last, int{s.row});
    return last;
  };
  for (char c : {'H', 'x', 'o', '0'}) EXPECT_EQ(lastRow(c), kAscent - 1) << c;
  for (char c : {'g', 'p', 'y'}) {
    EXPECT_GE(lastRow(c), kAscent) << c;
    EXPECT_LT(lastRow(c), kCellHeight) << c;
  }
}

}  // namespace
