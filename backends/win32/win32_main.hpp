// The game in a window of its own on Windows, through Win32 itself.
#pragma once
#include <string>

namespace korvanix::win32 {

// What the command line asked of the window.
struct WindowRequest {
  std::string profilePath;  // empty: the player's usual one
  int fullscreen = -1;      // 1 fullscreen, 0 windowed, -1 as kept
  int windowScale = 0;      // the window this many times the screen; 0 as kept
  std::string recordPath;   // record the run into this file; empty: no
  std::string replayPath;   // show this replay instead of a play; empty: no
};

// Runs the game in a window until it ends; returns the exit status (1 when
// no window could be opened).
int runWindow(const WindowRequest& request);

}  // namespace korvanix::win32
