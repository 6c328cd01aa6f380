// The game's one text face, baked at build-asset time into horizontal pixel
// runs so that drawing a glyph is a handful of span fills.
#pragma once
#include <cstdint>

namespace korvanix::res {

// One horizontal run of lit pixels of a glyph. `row` counts down from the top
// of the text cell (the y given to drawText), `x` from the pen position.
struct GlyphSpan {
  std::uint8_t row;
  std::int8_t x;
  std::uint8_t length;
};

struct Glyph {
  std::uint16_t firstSpan;  // index into FontData::spans
  std::uint8_t spanCount;
  std::uint8_t advance;  // pen advance in pixels
};

struct FontData {
  const Glyph* glyphs;  // 128 entries, indexed by 7-bit character code
  const GlyphSpan* spans;
  int cellHeight;  // ascent + descent of the face at this size, in pixels
  int ascent;      // baseline offset from the top of the cell
};

// The baked face: DejaVu Sans Bold at an 11-pixel em, one bit per pixel.
const FontData& textFont();

}  // namespace korvanix::res
