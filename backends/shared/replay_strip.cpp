#include "backends/shared/replay_strip.hpp"

#include <algorithm>
#include <cstdlib>

#include "replay/theatre_controls.hpp"
#include "res/font.hpp"

namespace korvanix::shared {

// Told apart on black and from each other; a loss in warm colours, EXIT grey.
const std::array<std::uint16_t, MARK_KINDS> MARK_COLOURS = {
    0x07FF,  // a host appears: cyan
    0x07E0,  // a crack ends: green
    0x5D1F,  // login: light blue
    0xFFE0,  // a transfer ends: yellow
    0xF81F,  // trash: magenta
    0xFC00,  // the link changes: orange
    0xF800,  // traced: red
    0xFB2C,  // the money runs out: salmon
    0x881F,  // the last host is gone: purple
    0xC618,  // EXIT: light grey
};

const std::array<std::string_view, MARK_KINDS> MARK_WORDS = {
    "a host", "a crack", "login",     "a transfer", "trash",
    "link",   "traced",  "money out", "last host",  "EXIT",
};

// The theatre's own lines (replay/theatre_controls.hpp), the window's keys
// before the last of them, Esc.
const std::array<LegendLine, 13> LEGEND = [] {
  constexpr std::array<LegendLine, 5> WINDOW = {{
      {"a click on the bar", "seek there"},
      {"-  =", "volume"},
      {"F11", "fullscreen"},
      {"F12", "screenshot"},
      {"F1", "this list"},
  }};
  static_assert(replay::THEATRE_LEGEND.size() + WINDOW.size() == 13);
  std::array<LegendLine, 13> lines{};
  std::size_t at = 0;
  for (std::size_t i = 0; i + 1 < replay::THEATRE_LEGEND.size(); ++i) {
    lines[at++] = {replay::THEATRE_LEGEND[i].keys, replay::THEATRE_LEGEND[i].what};
  }
  for (const LegendLine& line : WINDOW) lines[at++] = line;
  lines[at] = {replay::THEATRE_LEGEND.back().keys, replay::THEATRE_LEGEND.back().what};
  return lines;
}();

namespace {

constexpr std::uint16_t BACKGROUND = 0x0000;
constexpr std::uint16_t RULE = 0x4208;    // a dark grey line between game and strip
constexpr std::uint16_t TEXT = 0xFF07;    // the game's own text yellow
constexpr std::uint16_t KEY = 0xFFFF;     // a key in the legend
constexpr std::uint16_t TRACK = 0x39E7;   // the bar not yet played
constexpr std::uint16_t PLAYED = 0x03E0;  // the bar played: darker than a crack's mark
constexpr std::uint16_t HEAD = 0xFFFF;    // where the replay stands

// Fills a rectangle of a `width` x `height` picture, clipped to it.
void fill(std::uint16_t* pixels, int width, int height, int left, int top, int right, int bottom,
          std::uint16_t colour) {
  for (int y = std::max(top, 0); y <= std::min(bottom, height - 1); ++y) {
    for (int x = std::max(left, 0); x <= std::min(right, width - 1); ++x) {
      pixels[y * width + x] = colour;
    }
  }
}

// Text with its cell's top-left corner at (x, y); returns the pen after it.
int text(std::uint16_t* pixels, int width, int height, int x, int y, std::string_view line,
         std::uint16_t colour) {
  const res::FontData& font = res::textFont();
  for (const char c : line) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 128) continue;
    const res::Glyph& glyph = font.glyphs[code];
    for (int i = 0; i < glyph.spanCount; ++i) {
      const res::GlyphSpan& span = font.spans[glyph.firstSpan + i];
      fill(pixels, width, height, x + span.x, y + span.row, x + span.x + span.length - 1,
           y + span.row, colour);
    }
    x += glyph.advance;
  }
  return x;
}

void stripFill(std::uint16_t* pixels, int left, int top, int right, int bottom,
               std::uint16_t colour) {
  fill(pixels, STRIP_WIDTH, STRIP_HEIGHT, left, top, right, bottom, colour);
}

int barColumn(std::uint32_t ms, std::uint32_t lengthMs) {
  if (lengthMs == 0) return BAR_LEFT;
  const std::uint64_t share = std::uint64_t{std::min(ms, lengthMs)} * (BAR_RIGHT - BAR_LEFT);
  return BAR_LEFT + static_cast<int>(share / lengthMs);
}

void appendTwo(std::string& out, std::uint32_t n) {
  if (n < 10) out += '0';
  out += std::to_string(n);
}

}  // namespace

std::string clockText(std::uint32_t ms, bool hundredths) {
  const std::uint32_t seconds = ms / 1000;
  std::string out;
  if (seconds >= 3600) {
    out = std::to_string(seconds / 3600);
    out += ':';
    appendTwo(out, seconds / 60 % 60);
  } else {
    out = std::to_string(seconds / 60);
  }
  out += ':';
  appendTwo(out, seconds % 60);
  if (hundredths) {
    out += '.';
    appendTwo(out, ms / 10 % 100);
  }
  return out;
}

int lineWidth(std::string_view line) {
  const res::FontData& font = res::textFont();
  int width = 0;
  for (const char c : line) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 128) width += font.glyphs[code].advance;
  }
  return width;
}

// g++ 12 at -O3 (the bench build) takes the strings appended below for an
// overlapping copy and stops the build under -Werror=restrict: a known false
// alarm of that compiler's (its bug 105329), however the text is put together.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
StripText stripText(const StripView& view) {
  StripText out;
  // Paused or stepping, the exact pass and its time; playing, whole seconds.
  if (view.paused) {
    out.clock = "#" + std::to_string(view.pass) + "  " + clockText(view.timeMs, true);
  } else {
    out.clock = "REPLAY  " + clockText(view.timeMs);
  }
  out.clock += " / ";
  out.clock += clockText(view.lengthMs);
  out.speed = view.paused ? "paused " + view.speed : view.speed;
  constexpr int GAP = 8;
  if (lineWidth(out.clock) + GAP + lineWidth(out.speed) > STRIP_WIDTH - 2 * TEXT_MARGIN) {
    out.speed = view.speed;  // a long hour's clock: the word goes, the speed stays
  }
  out.note = view.note.empty() ? std::string(KEYS_HINT) : view.note;
  return out;
}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic pop
#endif

void drawStrip(const StripView& view, std::uint16_t* pixels) {
  std::fill_n(pixels, STRIP_WIDTH * STRIP_HEIGHT, BACKGROUND);
  stripFill(pixels, 0, 0, STRIP_WIDTH - 1, 0, RULE);
  const StripText words = stripText(view);
  text(pixels, STRIP_WIDTH, STRIP_HEIGHT, TEXT_MARGIN, CLOCK_LINE_TOP, words.clock, TEXT);
  text(pixels, STRIP_WIDTH, STRIP_HEIGHT, STRIP_WIDTH - TEXT_MARGIN - lineWidth(words.speed),
       CLOCK_LINE_TOP, words.speed, TEXT);
  text(pixels, STRIP_WIDTH, STRIP_HEIGHT, TEXT_MARGIN, NOTE_LINE_TOP, words.note, TEXT);
  stripFill(pixels, BAR_LEFT, BAR_TOP + 2, BAR_RIGHT, BAR_BOTTOM - 2, TRACK);
  const int head = barColumn(view.timeMs, view.lengthMs);
  stripFill(pixels, BAR_LEFT, BAR_TOP + 2, head, BAR_BOTTOM - 2, PLAYED);
  for (const StripMark& mark : view.marks) {
    const int x = barColumn(mark.ms, view.lengthMs);
    const std::uint16_t colour = MARK_COLOURS[mark.kind % MARK_KINDS];
    stripFill(pixels, x, BAR_TOP, x, BAR_BOTTOM, colour);
  }
  stripFill(pixels, head - 1, BAR_TOP, head + 1, BAR_BOTTOM, HEAD);
}

bool stripDue(const StripView& shown, const StripView& now, std::uint64_t msSinceShown) {
  if (shown.paused != now.paused || shown.speed != now.speed || shown.note != now.note ||
      shown.lengthMs != now.lengthMs) {
    return true;
  }
  // Paused, the clock shows the pass and the hundredths; playing, seconds.
  if (now.paused ? shown.timeMs != now.timeMs || shown.pass != now.pass
                 : shown.timeMs / 1000 != now.timeMs / 1000) {
    return true;
  }
  return barColumn(shown.timeMs, shown.lengthMs) != barColumn(now.timeMs, now.lengthMs) &&
         msSinceShown >= HEAD_STEP_MS;
}

std::uint32_t stripTimeAt(int x, std::uint32_t lengthMs) {
  const int column = std::clamp(x, BAR_LEFT, BAR_RIGHT) - BAR_LEFT;
  return static_cast<std::uint32_t>(std::uint64_t{lengthMs} * static_cast<std::uint64_t>(column) /
                                    (BAR_RIGHT - BAR_LEFT));
}

int markAt(int x, const StripView& view) {
  int best = -1;
  int bestDistance = MARK_REACH + 1;
  for (std::size_t i = 0; i < view.marks.size(); ++i) {
    const int distance = std::abs(barColumn(view.marks[i].ms, view.lengthMs) - x);
    // Of marks at one distance the first: the earlier event.
    if (distance < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = distance;
    }
  }
  return best;
}

void drawLegend(std::uint16_t* pixels) {
  constexpr int W = res::SCREEN_WIDTH;
  constexpr int H = res::SCREEN_HEIGHT;
  constexpr int LEFT = 8;
  constexpr int WHAT = 112;  // where the second column starts
  constexpr int LINE = 13;
  std::fill_n(pixels, W * H, BACKGROUND);
  fill(pixels, W, H, 0, 0, W - 1, 0, RULE);
  fill(pixels, W, H, 0, H - 1, W - 1, H - 1, RULE);
  fill(pixels, W, H, 0, 0, 0, H - 1, RULE);
  fill(pixels, W, H, W - 1, 0, W - 1, H - 1, RULE);
  text(pixels, W, H, LEFT, 6, "THE THEATRE'S KEYS", TEXT);
  int y = 24;
  for (const LegendLine& line : LEGEND) {
    text(pixels, W, H, LEFT, y, line.keys, KEY);
    text(pixels, W, H, WHAT, y, line.what, TEXT);
    y += LINE;
  }
  y += 6;
  text(pixels, W, H, LEFT, y, "MARKS ON THE BAR", TEXT);
  y += LINE + 3;
  for (int kind = 0; kind < MARK_KINDS; ++kind) {
    const int x = kind % 2 == 0 ? LEFT : WHAT;
    const int top = y + kind / 2 * (LINE + 1);
    fill(pixels, W, H, x, top + 2, x + 7, top + 9, MARK_COLOURS[kind]);
    text(pixels, W, H, x + 12, top, MARK_WORDS[kind], TEXT);
  }
  text(pixels, W, H, LEFT, H - 18, "F1 or Esc closes this list", KEY);
}

}  // namespace korvanix::shared
