// Where the files a player owns live, as the XDG base directory rules name
// the folders, and the one mkdir -p every save goes through.
#pragma once
#include <cstdint>
#include <string>

namespace korvanix::platform {

enum class UserFolder : std::uint8_t {
  Data,      // $XDG_DATA_HOME, or ~/.local/share: the profile
  Config,    // $XDG_CONFIG_HOME, or ~/.config: the desktop settings
  State,     // $XDG_STATE_HOME, or ~/.local/state
  Pictures,  // XDG_PICTURES_DIR in user-dirs.dirs, or ~/Pictures: screenshots
};

// The folder itself, without our own name below it; empty when neither the
// setting nor a home folder is known. Relative or empty settings are
// ignored, as the rules ask.
std::string userFolder(UserFolder which);
// Why userFolder() found none, in a few words for a message.
std::string whyNoUserFolder();

// Makes `folder` and every missing parent, as mkdir -p does (new folders get
// 0777 under the umask); false with the path and the reason in `error`.
bool makeFolders(const std::string& folder, std::string& error);

}  // namespace korvanix::platform
