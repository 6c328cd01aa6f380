// Where F12 puts a picture of the screen: the user's pictures folder as the
// XDG user directories name it.
#pragma once
#include <string>

namespace korvanix::shared {

// A new, unused name for a screenshot in the pictures folder (made when
// missing), from the local time; false with the reason in `error`.
bool newScreenshotPath(std::string& path, std::string& error);

}  // namespace korvanix::shared
