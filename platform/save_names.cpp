#include <string_view>

#include "platform/profile_file.hpp"

// The temporaries' names, alike on every system, so that each one's sweep
// knows them by the same rule.
namespace korvanix::platform {

bool isSaveTemporary(std::string_view name, std::string_view profileName, long& pid) {
  if (name.size() < 1 + profileName.size() + SAVE_TEMPORARY_MARK.size() || name[0] != '.')
    return false;
  name.remove_prefix(1);
  if (name.substr(0, profileName.size()) != profileName) return false;
  name.remove_prefix(profileName.size());
  if (name.substr(0, SAVE_TEMPORARY_MARK.size()) != SAVE_TEMPORARY_MARK) return false;
  name.remove_prefix(SAVE_TEMPORARY_MARK.size());
  // PID, a dot, then mkstemp's six letters and digits.
  const std::size_t dot = name.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot > 9) return false;
  long value = 0;
  for (const char c : name.substr(0, dot)) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  const std::string_view suffix = name.substr(dot + 1);
  if (suffix.size() != 6) return false;
  for (const char c : suffix) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  pid = value;
  return true;
}

}  // namespace korvanix::platform
