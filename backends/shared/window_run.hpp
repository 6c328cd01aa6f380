// A window's run, whichever window it is: its first size planned from what
// this run asks and what was kept, the standing claimed (another copy open
// on it is asked about), the play or the watch, and what the next start
// comes back to. What only a window can do (its boxes, how it asks the
// other copy to close, its theatre) it hands in.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "backends/shared/display_math.hpp"
#include "backends/shared/settings.hpp"
#include "backends/shared/window_play.hpp"

namespace korvanix::shared {

// What this run asks of the window beside what was kept; options for this
// run alone.
struct WindowAsked {
  int fullscreen = -1;  // 1 fullscreen, 0 windowed, -1 as kept
  int windowScale = 0;  // the screen this many times; 0 as kept
};

struct WindowPlan {
  WindowSize size{SCREEN_WIDTH * 2, SCREEN_HEIGHT * 2};
  bool fullscreen = false;
};

// The first window on a desktop whose usable area is `usableWidth` x
// `usableHeight` (0 x 0: not known): an asked scale, shrunk to fit with a
// line on standard error (a window taller than the desktop puts its title
// bar out of reach); else the kept size, brought onto this desktop; else
// the largest that fits with room to spare.
WindowPlan planWindow(const WindowAsked& asked, const DesktopSettings& kept, int usableWidth,
                      int usableHeight);

// What the next start comes back to, or nothing when that is what was
// kept: the window as the player left it, but an option given for this run
// alone is not remembered, only what the player changed from it in the
// window is. Of a watch (`watched`), whose window is not the game's, only
// the volume.
std::optional<DesktopSettings> settingsAfterRun(const WindowAsked& asked, const WindowPlan& plan,
                                                const DesktopSettings& kept,
                                                const DesktopSettings& now, bool watched);

enum class OtherCopy : std::uint8_t { TakeOver, PlayWithoutSaving, Quit };

// What a window hands the run: how it asks the player about another copy
// open on the standing; how it asks that copy (a process of this very
// program) to close so that its close path keeps its play, false with the
// reason; and how it shows a replay.
struct WindowWays {
  std::function<OtherCopy(const std::string& inUse)> askAboutOtherCopy;
  std::function<bool(long pid, std::string& why)> askToClose;
  std::function<int(const std::string& replayPath)> watch;
};

// With a `replayPath`, watches it; else claims the standing and plays
// (playInWindow). The standing is claimed first: a second copy asks the
// player whether to take the play over (the other copy is asked to close
// and its lock waited for, up to 10 s), play without saving, or quit.
// Returns the run's exit status.
int playOrWatch(WindowMachine& machine, const std::string& recordPath,
                const std::string& replayPath, const WindowWays& ways);

}  // namespace korvanix::shared
