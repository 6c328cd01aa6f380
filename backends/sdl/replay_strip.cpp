#include "backends/sdl/replay_strip.hpp"

#include <algorithm>

#include "res/font.hpp"

namespace korvanix::sdl {

namespace {

constexpr std::uint16_t BACKGROUND = 0x0000;
constexpr std::uint16_t RULE = 0x4208;    // a dark grey line between game and strip
constexpr std::uint16_t TEXT = 0xFF07;    // the game's own text yellow
constexpr std::uint16_t TRACK = 0x39E7;   // the bar not yet played
constexpr std::uint16_t PLAYED = 0x07E0;  // the bar played
constexpr std::uint16_t MARK = 0xF980;    // an event
constexpr std::uint16_t HEAD = 0xFFFF;    // where the replay stands

void fill(std::uint16_t* pixels, int left, int top, int right, int bottom, std::uint16_t colour) {
  for (int y = std::max(top, 0); y <= std::min(bottom, STRIP_HEIGHT - 1); ++y) {
    for (int x = std::max(left, 0); x <= std::min(right, STRIP_WIDTH - 1); ++x) {
      pixels[y * STRIP_WIDTH + x] = colour;
    }
  }
}

// Text with its cell's top-left corner at (x, y); returns the pen after it.
int text(std::uint16_t* pixels, int x, int y, const std::string& line) {
  const res::FontData& font = res::textFont();
  for (const char c : line) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 128) continue;
    const res::Glyph& glyph = font.glyphs[code];
    for (int i = 0; i < glyph.spanCount; ++i) {
      const res::GlyphSpan& span = font.spans[glyph.firstSpan + i];
      fill(pixels, x + span.x, y + span.row, x + span.x + span.length - 1, y + span.row, TEXT);
    }
    x += glyph.advance;
  }
  return x;
}

int textWidth(const std::string& line) {
  const res::FontData& font = res::textFont();
  int width = 0;
  for (const char c : line) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 128) width += font.glyphs[code].advance;
  }
  return width;
}

int barColumn(std::uint32_t ms, std::uint32_t lengthMs) {
  if (lengthMs == 0) return BAR_LEFT;
  const std::uint64_t share = std::uint64_t{std::min(ms, lengthMs)} * (BAR_RIGHT - BAR_LEFT);
  return BAR_LEFT + static_cast<int>(share / lengthMs);
}

}  // namespace

std::string clockText(std::uint32_t ms) {
  const std::uint32_t seconds = ms / 1000;
  auto two = [](std::uint32_t n) { return std::string(n < 10 ? 1 : 0, '0') + std::to_string(n); };
  if (seconds >= 3600) {
    return std::to_string(seconds / 3600) + ":" + two(seconds / 60 % 60) + ":" + two(seconds % 60);
  }
  return std::to_string(seconds / 60) + ":" + two(seconds % 60);
}

void drawStrip(const StripView& view, std::uint16_t* pixels) {
  std::fill_n(pixels, STRIP_WIDTH * STRIP_HEIGHT, BACKGROUND);
  fill(pixels, 0, 0, STRIP_WIDTH - 1, 0, RULE);
  int pen = text(pixels, 4, 3, "REPLAY");
  pen = text(pixels, pen + 8, 3, clockText(view.timeMs) + " / " + clockText(view.lengthMs));
  const std::string right = view.paused ? "paused " + view.speed : view.speed;
  text(pixels, STRIP_WIDTH - 4 - textWidth(right), 3, right);
  fill(pixels, BAR_LEFT, BAR_TOP + 2, BAR_RIGHT, BAR_BOTTOM - 2, TRACK);
  const int head = barColumn(view.timeMs, view.lengthMs);
  fill(pixels, BAR_LEFT, BAR_TOP + 2, head, BAR_BOTTOM - 2, PLAYED);
  for (const std::uint32_t mark : view.marksMs) {
    const int x = barColumn(mark, view.lengthMs);
    fill(pixels, x, BAR_TOP, x, BAR_TOP + 1, MARK);
    fill(pixels, x, BAR_BOTTOM - 1, x, BAR_BOTTOM, MARK);
  }
  fill(pixels, head - 1, BAR_TOP, head + 1, BAR_BOTTOM, HEAD);
}

std::uint32_t stripTimeAt(int x, std::uint32_t lengthMs) {
  const int column = std::clamp(x, BAR_LEFT, BAR_RIGHT) - BAR_LEFT;
  return static_cast<std::uint32_t>(std::uint64_t{lengthMs} * static_cast<std::uint64_t>(column) /
                                    (BAR_RIGHT - BAR_LEFT));
}

}  // namespace korvanix::sdl
