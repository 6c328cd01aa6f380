// The game in a Win32 window: the profile locked, the loop run until the
// window closes.
#pragma once
#include <string>

namespace korvanix::win32 {

// `profilePath` empty: the player's usual one. `fullscreen` 1 starts so;
// `windowScale` 0 picks the largest that fits. Returns the exit status.
int runWindow(const std::string& profilePath, int fullscreen, int windowScale);

}  // namespace korvanix::win32
