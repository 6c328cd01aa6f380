#include <string>
#include <string_view>

#include "platform/profile_file.hpp"

// The whole text of a file replaced at once, alike on every system: each
// system's ReplacingFile does the safe part.
namespace korvanix::platform {

bool replaceProfileText(const std::string& path, std::string_view text, std::string& error) {
  ReplacingFile file;
  if (!file.open(path, error)) return false;
  if (!file.write(text)) {
    file.commit(error);
    return false;
  }
  return file.commit(error);
}

}  // namespace korvanix::platform
