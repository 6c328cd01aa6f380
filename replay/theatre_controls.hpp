// The theatre's controls, one table for the window and the page: what each
// does to the session, the key that asks for it (by the names a browser's
// keyboard events give; the window maps its own keys to them), the face
// and words of the button that asks for it on a phone, and the legend that
// tells them. A new control is a row here and a case in
// applyTheatreControl(); the page builds its keys and buttons from the
// table it is handed, the window looks its keys up in it.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace korvanix::replay {

class ReplaySession;

enum class TheatreControl : std::uint8_t {
  PauseOrGoOn,
  Slower,
  Faster,
  StepOn,    // one pass on, while paused
  StepBack,  // one pass back, while paused
  SeekBy,    // by `value` ms
  ToStart,
  ToEnd,
  EventBefore,
  EventAfter,
  ToTime,  // `value` ms from the start (a tap on the bar)
  ToPass,  // pass `value`
  Leave,   // the backend's own: back to the title, or the program's end
};

struct TheatreKey {
  TheatreControl control;
  std::int32_t value;     // SeekBy's milliseconds
  std::string_view key;   // " ", "[", "ArrowLeft"...
  bool shift;             // with Shift held
  bool ctrl;              // with Ctrl held
  bool repeats;           // held down, it acts again
  std::string_view face;  // a button's face (UTF-8)
  std::string_view says;  // what the button does, its key in brackets
};

// In the order the page's buttons stand, one row that wraps on a phone.
inline constexpr std::array<TheatreKey, 14> THEATRE_KEYS = {{
    {TheatreControl::ToStart, 0, "Home", false, false, false, "|\u25c0", "To the start (Home)"},
    {TheatreControl::EventBefore, 0, "ArrowLeft", false, true, true, "\u25c0\u25c6",
     "Previous event (Ctrl+Left)"},
    {TheatreControl::SeekBy, -30000, "ArrowLeft", true, false, true, "-30",
     "Back 30 s (Shift+Left)"},
    {TheatreControl::SeekBy, -5000, "ArrowLeft", false, false, true, "-5", "Back 5 s (Left)"},
    {TheatreControl::StepBack, 0, ",", false, false, true, "\u25c0|", "One pass back, paused (,)"},
    {TheatreControl::PauseOrGoOn, 0, " ", false, false, false, "\u275a\u275a",
     "Pause or go on (Space)"},
    {TheatreControl::StepOn, 0, ".", false, false, true, "|\u25b6", "One pass on, paused (.)"},
    {TheatreControl::SeekBy, 5000, "ArrowRight", false, false, true, "+5", "On 5 s (Right)"},
    {TheatreControl::SeekBy, 30000, "ArrowRight", true, false, true, "+30",
     "On 30 s (Shift+Right)"},
    {TheatreControl::EventAfter, 0, "ArrowRight", false, true, true, "\u25c6\u25b6",
     "Next event (Ctrl+Right)"},
    {TheatreControl::ToEnd, 0, "End", false, false, false, "\u25b6|", "To the end (End)"},
    {TheatreControl::Slower, 0, "[", false, false, false, "\u00ab", "Slower ([)"},
    {TheatreControl::Faster, 0, "]", false, false, false, "\u00bb", "Faster (])"},
    {TheatreControl::Leave, 0, "Escape", false, false, false, "\u2715", "Leave the replay (Esc)"},
}};

// The legend of the controls' keys, two columns a line.
struct TheatreLegendLine {
  std::string_view keys;
  std::string_view what;
};
inline constexpr std::array<TheatreLegendLine, 8> THEATRE_LEGEND = {{
    {"Space", "pause, play on"},
    {"[  ]", "slower, faster"},
    {".  ,", "a pass on, back"},
    {"Left  Right", "5 s back, on"},
    {"Shift+Left Right", "30 s back, on"},
    {"Ctrl+Left Right", "event before, after"},
    {"Home  End", "the start, the end"},
    {"Esc", "leave"},
}};

// The same in one line, where a page's legend has room for one.
inline constexpr std::string_view THEATRE_KEYS_LINE =
    "Space pause \u00b7 [ ] slower/faster \u00b7 , . pass back/on \u00b7 "
    "Left/Right 5 s (Shift 30 s, Ctrl event) \u00b7 Home/End \u00b7 Esc leave";

// The control `key` asks for with the keys held: Ctrl's row before
// Shift's, and Shift's before the plain one; nullptr for none.
const TheatreKey* theatreKeyFor(std::string_view key, bool shift, bool ctrl);

// Does the control to the session (Leave is the backend's); false when it
// did nothing there (no event before or after, say).
bool applyTheatreControl(ReplaySession& session, TheatreControl control, std::int64_t value);

}  // namespace korvanix::replay
