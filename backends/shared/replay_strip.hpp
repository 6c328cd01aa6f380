// The strip shown below the game's screen while a replay is watched: REPLAY,
// the time and the length, the speed, the position on a bar with a mark of
// its kind's colour at each event, and a line for what the theatre has to
// say (the event a jump reached, how the play ended). Drawn into pixels of
// its own, so the game's are never touched; the keys' legend is drawn the
// same way over the picture. No SDL here, so it is tested without a window.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "res/layout.hpp"

namespace korvanix::shared {

inline constexpr int STRIP_WIDTH = res::SCREEN_WIDTH;
inline constexpr int STRIP_HEIGHT = 44;
// The bar: a click between its ends seeks to that share of the replay.
inline constexpr int BAR_LEFT = 4;
inline constexpr int BAR_RIGHT = STRIP_WIDTH - 5;  // its last column
inline constexpr int BAR_TOP = 18;
inline constexpr int BAR_BOTTOM = 24;
// The two lines of text: the clock and speed above the bar, the theatre's
// line below it.
inline constexpr int CLOCK_LINE_TOP = 3;
inline constexpr int NOTE_LINE_TOP = 28;
inline constexpr int TEXT_MARGIN = 4;
// A click this many columns or fewer beside a mark jumps to its event.
inline constexpr int MARK_REACH = 2;

// The kinds of event a mark can be, in the order the replay counts them: a
// host appears, a crack ends, login, a transfer ends, trash, the link
// changes, traced, the money runs out, the last host is gone, EXIT.
inline constexpr int MARK_KINDS = 10;
// Each kind's colour (RGB565) and the short word the legend gives it.
extern const std::array<std::uint16_t, MARK_KINDS> MARK_COLOURS;
extern const std::array<std::string_view, MARK_KINDS> MARK_WORDS;

struct StripMark {
  std::uint32_t ms = 0;
  std::uint8_t kind = 0;  // below MARK_KINDS
  constexpr bool operator==(const StripMark&) const = default;
};

struct StripView {
  std::uint32_t timeMs = 0;
  std::uint32_t lengthMs = 0;
  std::uint64_t pass = 0;
  std::string speed;  // "1/4x" to "16x"
  bool paused = false;
  // The theatre's line; empty: the hint to the keys.
  std::string note;
  std::vector<StripMark> marks;  // in time order
  bool operator==(const StripView&) const = default;
};

// The strip's text, as drawn: the clock line's two ends and the note line.
struct StripText {
  std::string clock;  // "REPLAY  0:42 / 5:00", or "#2520  0:42.37 / 5:00" paused
  std::string speed;  // "1x", or "paused 1x"
  std::string note;
};

inline constexpr std::string_view KEYS_HINT = "F1 keys   Esc leaves";

// "m:ss", or "h:mm:ss" from an hour; with hundredths, "m:ss.hh".
std::string clockText(std::uint32_t ms, bool hundredths = false);
// The width of a line of the game's font, in pixels.
int lineWidth(std::string_view line);
StripText stripText(const StripView& view);
// The strip, STRIP_WIDTH x STRIP_HEIGHT RGB565 pixels, row by row.
void drawStrip(const StripView& view, std::uint16_t* pixels);
// Whether a strip drawn for `shown` is out of date for `now`: at once when
// anything it says has changed; when only the head has moved, once
// HEAD_STEP_MS have gone by since it was drawn, so the head of a short
// replay, which moves every few passes, does not redraw the window at every
// display frame. The marks are the replay's and never change.
inline constexpr std::uint64_t HEAD_STEP_MS = 500;
bool stripDue(const StripView& shown, const StripView& now, std::uint64_t msSinceShown);
// The time a click at column `x` of the strip seeks to.
std::uint32_t stripTimeAt(int x, std::uint32_t lengthMs);
// The mark a click at column `x` of the bar lands on, the nearest within
// MARK_REACH; -1 for none.
int markAt(int x, const StripView& view);

// The legend of the theatre's keys, and of the marks' colours, as lines of
// two columns.
struct LegendLine {
  std::string_view keys;
  std::string_view what;
};
extern const std::array<LegendLine, 13> LEGEND;
// The legend over the whole picture: SCREEN_WIDTH x SCREEN_HEIGHT pixels.
void drawLegend(std::uint16_t* pixels);

}  // namespace korvanix::shared
