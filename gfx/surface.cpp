#include "gfx/surface.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "gfx/page_decoder.hpp"
#include "platform/log.hpp"
#include "platform/platform.hpp"
#include "res/font.hpp"
#include "res/resources.hpp"

namespace korvanix::gfx {

using res::SCREEN_HEIGHT;
using res::SCREEN_PIXELS;
using res::SCREEN_WIDTH;

namespace {

struct Pen {
  std::uint16_t colour;
};

// The device context's own pen before any is chosen: black.
constexpr Pen DEFAULT_PEN{0x0000};

Pen whitePen = DEFAULT_PEN;
Pen redPen = DEFAULT_PEN;
Pen greenPen = DEFAULT_PEN;
Pen orangePen = DEFAULT_PEN;
const Pen* selectedPen = &DEFAULT_PEN;

alignas(64) std::uint16_t backBitmap[SCREEN_PIXELS];

// Decoded pages, kept for the life of the process: the pictures never change,
// so decoding each once is the same as reading it afresh every frame.
struct CachedPage {
  int id = 0;
  std::unique_ptr<std::uint16_t[]> pixels;
};
constexpr int PAGE_CACHE_SIZE = 8;
CachedPage pageCache[PAGE_CACHE_SIZE];
const std::uint16_t* currentPage = nullptr;

const std::uint16_t* decodedPage(int pageId) {
  for (auto& page : pageCache) {
    if (page.pixels && page.id == pageId) return page.pixels.get();
  }
  const res::Blob blob = res::pageBitmap(pageId);
  // A page still on its way is black until it comes, and not kept so.
  static const std::uint16_t NOT_YET[SCREEN_PIXELS] = {};
  if (blob.empty() && !res::latePagesIn()) return NOT_YET;
  auto pixels = std::make_unique<std::uint16_t[]>(SCREEN_PIXELS);  // black if undecodable
  std::string error = "no such page";
  if (blob.empty() || !decodePage(blob.data, blob.size, pixels.get(), error)) {
    platform::log("page %d cannot be shown: %s", pageId, error.c_str());
    std::fill_n(pixels.get(), SCREEN_PIXELS, std::uint16_t{0});
  }
  for (auto& page : pageCache) {
    if (!page.pixels) {
      page.id = pageId;
      page.pixels = std::move(pixels);
      return page.pixels.get();
    }
  }
  // Only the game's five ids are ever asked for; a stranger reuses the last slot.
  pageCache[PAGE_CACHE_SIZE - 1].id = pageId;
  pageCache[PAGE_CACHE_SIZE - 1].pixels = std::move(pixels);
  return pageCache[PAGE_CACHE_SIZE - 1].pixels.get();
}

void choosePen(int color) {
  switch (static_cast<std::uint16_t>(color)) {
    case COLOR_WHITE:
      selectedPen = &whitePen;
      break;
    case COLOR_RED:
      selectedPen = &redPen;
      break;
    case COLOR_GREEN:
      selectedPen = &greenPen;
      break;
    case COLOR_ORANGE:
      selectedPen = &orangePen;
      break;
    default:
      break;  // any other key keeps the pen chosen last
  }
}

inline void plot(int x, int y, std::uint16_t colour) {
  if (static_cast<unsigned>(x) < SCREEN_WIDTH && static_cast<unsigned>(y) < SCREEN_HEIGHT) {
    backBitmap[y * SCREEN_WIDTH + x] = colour;
  }
}

void bresenham(int x1, int y1, int x2, int y2, std::uint16_t colour);

// Coordinates this far out only come from a broken state (a hand-edited
// profile can drive the trace share anywhere); such a line is first cut down
// to the screen so drawing it stays cheap. Lines within it are exact.
constexpr int EXACT_LIMIT = 1 << 14;

bool cutToScreen(double& x1, double& y1, double& x2, double& y2) {
  double t0 = 0.0;
  double t1 = 1.0;
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1 + 2.0, SCREEN_WIDTH + 1.0 - x1, y1 + 2.0, SCREEN_HEIGHT + 1.0 - y1};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  const double ox = x1;
  const double oy = y1;
  x1 = ox + t0 * dx;
  y1 = oy + t0 * dy;
  x2 = ox + t1 * dx;
  y2 = oy + t1 * dy;
  return true;
}

// A one-pixel line that stops short of its end point, as the platform's
// polylines do.
void segment(int x1, int y1, int x2, int y2, std::uint16_t colour) {
  const auto far = [](int v) { return v < -EXACT_LIMIT || v > EXACT_LIMIT; };
  if (far(x1) || far(y1) || far(x2) || far(y2)) {
    double ax = x1, ay = y1, bx = x2, by = y2;
    if (!cutToScreen(ax, ay, bx, by)) return;
    bresenham(static_cast<int>(ax), static_cast<int>(ay), static_cast<int>(bx),
              static_cast<int>(by), colour);
    return;
  }
  bresenham(x1, y1, x2, y2, colour);
}

// The steps of a line from (x, y), dx and dy long, short of its end point.
template <typename Plot>
inline void walkLine(long x, long y, long dx, long dy, int sx, int sy, Plot plotAt) {
  if (dx >= dy) {
    long error = 2 * dy - dx;
    for (long i = 0; i < dx; ++i) {
      plotAt(x, y);
      if (error > 0) {
        y += sy;
        error -= 2 * dx;
      }
      error += 2 * dy;
      x += sx;
    }
  } else {
    long error = 2 * dx - dy;
    for (long i = 0; i < dy; ++i) {
      plotAt(x, y);
      if (error > 0) {
        x += sx;
        error -= 2 * dy;
      }
      error += 2 * dx;
      y += sy;
    }
  }
}

void bresenham(int x1, int y1, int x2, int y2, std::uint16_t colour) {
  const long dx = std::labs(static_cast<long>(x2) - x1);
  const long dy = std::labs(static_cast<long>(y2) - y1);
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y1 < y2 ? 1 : -1;
  if (dy == 0) {  // the common horizontal case, as one clipped run
    int from = sx > 0 ? x1 : x2 + 1;
    int to = sx > 0 ? x2 - 1 : x1;
    if (y1 < 0 || y1 >= SCREEN_HEIGHT) return;
    from = std::max(from, 0);
    to = std::min(to, SCREEN_WIDTH - 1);
    if (from <= to) std::fill_n(backBitmap + y1 * SCREEN_WIDTH + from, to - from + 1, colour);
    return;
  }
  // Every point of a line lies in the box of its two ends: with both ends on
  // the screen no point needs the bounds test.
  const auto onScreen = [](int x, int y) {
    return static_cast<unsigned>(x) < SCREEN_WIDTH && static_cast<unsigned>(y) < SCREEN_HEIGHT;
  };
  if (onScreen(x1, y1) && onScreen(x2, y2)) {
    std::uint16_t* const pixels = backBitmap;
    walkLine(x1, y1, dx, dy, sx, sy,
             [pixels, colour](long x, long y) { pixels[y * SCREEN_WIDTH + x] = colour; });
  } else {
    walkLine(x1, y1, dx, dy, sx, sy,
             [colour](long x, long y) { plot(static_cast<int>(x), static_cast<int>(y), colour); });
  }
}

// A glyph as one pixel mask per cell row, made once from its runs. A glyph
// that lies wholly on the screen is then drawn a row at a time, eight or
// sixteen pixels in one masked write, with no branch on the run lengths.
constexpr int MAX_GLYPH_ROWS = 16;
constexpr int MAX_GLYPH_WIDTH = 16;
struct GlyphRows {
  std::uint16_t bits[MAX_GLYPH_ROWS] = {};  // bit i: the pixel i to the right of the pen
  int top = MAX_GLYPH_ROWS;                 // first and last row with a lit pixel
  int bottom = -1;
  int lanes = 8;  // pixels written per row: 8, or 16 for a glyph wider than 8
};
struct GlyphMasks {
  GlyphRows glyph[128];
};

GlyphMasks buildGlyphMasks() {
  GlyphMasks masks;
  const res::FontData& font = res::textFont();
  for (int code = 0; code < 128; ++code) {
    const res::Glyph& glyph = font.glyphs[code];
    GlyphRows& rows = masks.glyph[code];
    for (int i = 0; i < glyph.spanCount; ++i) {
      const res::GlyphSpan& span = font.spans[glyph.firstSpan + i];
      // A run the masks cannot hold leaves the glyph to the run-by-run path.
      if (span.row >= MAX_GLYPH_ROWS || span.x < 0 || span.x + span.length > MAX_GLYPH_WIDTH) {
        rows = GlyphRows{};
        break;
      }
      for (int px = span.x; px < span.x + span.length; ++px)
        rows.bits[span.row] = static_cast<std::uint16_t>(rows.bits[span.row] | (1u << px));
      rows.top = std::min(rows.top, static_cast<int>(span.row));
      rows.bottom = std::max(rows.bottom, static_cast<int>(span.row));
      if (span.x + span.length > 8) rows.lanes = 16;
    }
  }
  return masks;
}

const GlyphMasks& glyphMasks() {
  static const GlyphMasks masks = buildGlyphMasks();
  return masks;
}

using Lanes = std::uint16_t __attribute__((vector_size(16)));

// Sets the pixels of eight whose bits are set in `bits`, leaving the others.
inline void maskEight(std::uint16_t* dst, unsigned bits) {
  const Lanes laneBit = {1, 2, 4, 8, 16, 32, 64, 128};
  const Lanes ink = {TEXT_COLOR, TEXT_COLOR, TEXT_COLOR, TEXT_COLOR,
                     TEXT_COLOR, TEXT_COLOR, TEXT_COLOR, TEXT_COLOR};
  const Lanes wanted = Lanes{} + static_cast<std::uint16_t>(bits);
  const Lanes lit = reinterpret_cast<Lanes>((wanted & laneBit) != 0);  // all ones where lit
  Lanes pixels;
  std::memcpy(&pixels, dst, sizeof pixels);
  pixels = (pixels & ~lit) | (ink & lit);
  std::memcpy(dst, &pixels, sizeof pixels);
}

void maskGlyph(const GlyphRows& rows, int penX, int y) {
  std::uint16_t* dst = backBitmap + (y + rows.top) * SCREEN_WIDTH + penX;
  for (int row = rows.top; row <= rows.bottom; ++row, dst += SCREEN_WIDTH) {
    const unsigned bits = rows.bits[row];
    maskEight(dst, bits & 0xFFu);
    if (rows.lanes == 16) maskEight(dst + 8, bits >> 8);
  }
}

// Run by run, each cut to the screen: glyphs at or past its edges.
void spanGlyph(const res::FontData& font, const res::Glyph& glyph, int penX, int y) {
  const res::GlyphSpan* span = font.spans + glyph.firstSpan;
  for (int i = 0; i < glyph.spanCount; ++i, ++span) {
    const int row = y + span->row;
    if (row < 0 || row >= SCREEN_HEIGHT) continue;
    const int from = std::max(penX + span->x, 0);
    const int to = std::min(penX + span->x + span->length, SCREEN_WIDTH);
    if (from < to)
      std::fill(backBitmap + row * SCREEN_WIDTH + from, backBitmap + row * SCREEN_WIDTH + to,
                TEXT_COLOR);
  }
}

// The board's numbers and lines use only %d, %s and %%; those are written
// here, as vsnprintf would write them, without its stream set-up per call.
bool plainFormat(const char* format) {
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p != 'd' && *p != 's' && *p != '%') return false;
  }
  return true;
}

void formatPlain(char* out, std::size_t size, const char* format, va_list args) {
  std::size_t length = 0;
  const auto put = [&](char c) {
    if (length + 1 < size) out[length++] = c;
  };
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      put(*p);
      continue;
    }
    ++p;
    if (*p == 'd') {
      const int value = va_arg(args, int);
      // The magnitude as unsigned, so the most negative value needs no care.
      unsigned magnitude = static_cast<unsigned>(value);
      if (value < 0) magnitude = 0u - magnitude;
      char digits[16];
      int count = 0;
      do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
      } while (magnitude != 0);
      if (value < 0) put('-');
      while (count > 0) put(digits[--count]);
    } else if (*p == 's') {
      const char* text = va_arg(args, const char*);
      if (text == nullptr) text = "(null)";  // as the C library writes it
      for (; *text != '\0'; ++text) put(*text);
    } else {
      put('%');
    }
  }
  out[length] = '\0';
}

}  // namespace

void createPens() {
  whitePen = Pen{COLOR_WHITE};
  redPen = Pen{COLOR_RED};
  greenPen = Pen{COLOR_GREEN};
  orangePen = Pen{COLOR_ORANGE};
  selectedPen = &DEFAULT_PEN;
}

void createSurface(int width, int height, int bitsPerPixel) {
  // The surface is always the handheld's screen: 240 x 320, 16 bits.
  (void)width;
  (void)height;
  (void)bitsPerPixel;
  std::fill_n(backBitmap, SCREEN_PIXELS, std::uint16_t{0});
}

void loadPage(int pageId) {
  currentPage = decodedPage(pageId);
}

void drawPage() {
  if (currentPage != nullptr) std::memcpy(backBitmap, currentPage, sizeof backBitmap);
}

void drawRect(int left, int top, int right, int bottom, int color) {
  choosePen(color);
  const std::uint16_t colour = selectedPen->colour;
  segment(left, top, right, top, colour);
  segment(right, top, right, bottom, colour);
  segment(right, bottom, left, bottom, colour);
  segment(left, bottom, left, top, colour);
}

void drawLine(int x1, int y1, int x2, int y2, int color) {
  choosePen(color);
  segment(x1, y1, x2, y2, selectedPen->colour);
}

void drawString(int x, int y, const char* text) {
  const res::FontData& font = res::textFont();
  const GlyphMasks& masks = glyphMasks();
  int penX = x;
  for (const char* p = text; *p != '\0' && penX < SCREEN_WIDTH; ++p) {
    const auto code = static_cast<unsigned char>(*p);
    if (code >= 128) continue;
    const res::Glyph& glyph = font.glyphs[code];
    const GlyphRows& rows = masks.glyph[code];
    if (rows.top <= rows.bottom && penX >= 0 && penX + rows.lanes <= SCREEN_WIDTH &&
        y + rows.top >= 0 && y + rows.bottom < SCREEN_HEIGHT) {
      maskGlyph(rows, penX, y);
    } else {
      spanGlyph(font, glyph, penX, y);
    }
    penX += glyph.advance;
  }
}

void drawText(int x, int y, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  if (plainFormat(format))
    formatPlain(text, sizeof text, format, args);
  else
    std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  drawString(x, y, text);
}

void presentFrame() {
  platform::system().present(backBitmap);
}

const std::uint16_t* backBuffer() {
  return backBitmap;
}

}  // namespace korvanix::gfx
