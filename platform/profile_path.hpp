#pragma once
#include <string>

namespace korvanix::platform {

inline constexpr const char* PROFILE_FILE_NAME = "korvanixqd.sav";

// The per-user data folder's profile: $XDG_DATA_HOME/korvanix/korvanixqd.sav,
// or ~/.local/share/korvanix/korvanixqd.sav. Relative or empty settings are
// ignored, as the base directory rules ask.
std::string userProfilePath();

// Where the play in progress is kept for the profile at `profilePath`: for
// the player's usual profile $XDG_STATE_HOME/korvanix/kept.replay (or
// ~/.local/state/...); for any other, beside it as ".NAME.kept.replay",
// where its lock is (through a link, beside the target), so that each
// standing has its own.
std::string keptPlayPath(const std::string& profilePath);

}  // namespace korvanix::platform
