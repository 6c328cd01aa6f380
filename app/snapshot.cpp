#include "app/snapshot.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/profile_file.hpp"

namespace korvanix::app {

void takeSnapshot(GameSnapshot& into) {
  into.app = app;
  if (into.record) {
    *into.record = record();
  } else {
    into.record.emplace(record());
  }
  into.play = game::play;
  into.tapLatch = platform::tapLatch;
  into.hasProfile = platform::readProfileText(record().profilePath(), into.profile);
  if (!into.hasProfile) into.profile.clear();
}

bool restoreSnapshot(const GameSnapshot& from, std::string& error) {
  const std::string& path = from.record->profilePath();
  std::string now;
  const bool hasNow = platform::readProfileText(path, now);
  if (from.hasProfile && (!hasNow || now != from.profile)) {
    if (!platform::replaceProfileText(path, from.profile, error)) return false;
  } else if (!from.hasProfile && hasNow && std::remove(path.c_str()) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  app = from.app;
  record() = *from.record;
  game::play = from.play;
  platform::tapLatch = from.tapLatch;
  return true;
}

}  // namespace korvanix::app
