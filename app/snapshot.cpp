#include "app/snapshot.hpp"

#include <cstring>

#include "platform/folder.hpp"
#include "platform/profile_file.hpp"

namespace korvanix::app {

void takeSnapshot(GameSnapshot& into) {
  std::apply(
      [](auto&... copy) {
        ((copy = statePart<typename std::remove_cvref_t<decltype(copy)>::value_type>()), ...);
      },
      into.parts);
  into.hasProfile = platform::readProfileText(record().profilePath(), into.profile);
  if (!into.hasProfile) into.profile.clear();
}

bool restoreSnapshot(const GameSnapshot& from, std::string& error) {
  const std::string& path = std::get<std::optional<game::GameRecord>>(from.parts)->profilePath();
  std::string now;
  const bool hasNow = platform::readProfileText(path, now);
  if (from.hasProfile && (!hasNow || now != from.profile)) {
    if (!platform::replaceProfileText(path, from.profile, error)) return false;
  } else if (!from.hasProfile && hasNow && !platform::removeFileOrLink(path, error)) {
    return false;
  }
  std::apply(
      [](const auto&... copy) {
        ((statePart<typename std::remove_cvref_t<decltype(copy)>::value_type>() = *copy), ...);
      },
      from.parts);
  return true;
}

}  // namespace korvanix::app
