// A replay watched in a window, whichever window it is: the recorded run
// at its own pace with the strip below the game's screen, the theatre's
// keys and clicks done between two frames, and the end held with its line.
// Each window lends what only it can do (its strip, its presents, its
// keys and clicks), as TheatreWindow; the loop is here, once.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "backends/shared/display_math.hpp"
#include "backends/shared/replay_strip.hpp"
#include "platform/platform.hpp"
#include "replay/theatre_controls.hpp"

namespace korvanix::shared {

// One thing the viewer asked for.
struct TheatreAsk {
  replay::TheatreControl control = replay::TheatreControl::Leave;
  std::int64_t value = 0;
  bool mark = false;  // ToPass: `value` is a mark's index, its event the pass
};

// What the viewer's keys and clicks asked: kept by the window's input
// handler, done by the loop between two frames, never inside the event
// pump.
class TheatreInput {
 public:
  explicit TheatreInput(const StripView& view) : view_(view) {}
  // A key by the name the theatre's table knows it by ("F1" shows and
  // hides the legend). False for a key that is not the theatre's: the
  // window's own (fullscreen, a screenshot, the volume) go on, and the
  // board's taps they make are never taken by a replay.
  bool key(std::string_view name, bool shift, bool ctrl, bool repeat);
  // A left click at a point of the strip: on the bar, a mark close by takes
  // it to its event; elsewhere, to that share of the replay.
  void click(const ScreenPoint& point);

  std::vector<TheatreAsk> asked;
  bool legend = false;
  bool leave = false;

 private:
  const StripView& view_;  // where the marks are
};

class TheatreWindow {
 public:
  virtual ~TheatreWindow() = default;
  // What the watched run plays on: its passes, messages and ticks.
  virtual platform::Platform& seam() = 0;
  // `rows` more rows of the screen's width below the picture, the window
  // grown by them; false with the reason.
  virtual bool showStrip(int rows, std::string& error) = 0;
  // The strip's pixels, shown with the last frame or with `cover` over it;
  // waits for the next display frame.
  virtual void presentTheatre(const std::uint16_t* strip, const std::uint16_t* cover) = 0;
  // The window's keys and clicks go first to `input` until listen(nullptr).
  virtual void listen(TheatreInput* input) = 0;
};

// Shows the replay at `path` at its recorded pace, with sound and a strip
// below the game's screen (time, speed, position, events); keys pause,
// step, change the speed and seek, a click on the strip seeks there, F1
// lists the keys. Played to its end, the last frame is held with a line
// saying how the play ended, until Esc, a close or a stop signal (or a
// seek back, which plays on). Returns 0 (watched to the end as recorded,
// or left), 3 when the run, watched to its end, parts from its recording,
// 2 for a damaged replay, 1 when it cannot be read or shown.
int watchInWindow(TheatreWindow& window, const std::string& path);

}  // namespace korvanix::shared
