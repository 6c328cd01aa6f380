#pragma once
#include <string>

namespace korvanix::platform {

inline constexpr const char* PROFILE_FILE_NAME = "korvanixqd.sav";

// The per-user data folder's profile: $XDG_DATA_HOME/korvanix/korvanixqd.sav,
// or ~/.local/share/korvanix/korvanixqd.sav. Relative or empty settings are
// ignored, as the base directory rules ask.
std::string userProfilePath();

}  // namespace korvanix::platform
