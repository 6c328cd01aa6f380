#include "backends/headless/kept_play.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "app/app.hpp"
#include "platform/log.hpp"
#include "platform/profile_file.hpp"

namespace korvanix::headless {

bool KeptPlay::load(const std::string& profilePath, replay::Replay& kept, std::string& reason) {
  // The replay reader's own bounds: a pipe or a folder refused at once, a
  // file larger than any play makes refused unread.
  replay::ReplayError damage;
  switch (replay::loadReplay(path_, kept, damage)) {
    case replay::LoadResult::Loaded:
      break;
    case replay::LoadResult::Unreadable:
      reason = platform::printable(damage.message);
      return false;
    case replay::LoadResult::Damaged:
      reason = "it is damaged or from another version of the game (line " +
               std::to_string(damage.line) + ": " + platform::printable(damage.message) + ")";
      return false;
  }
  if (kept.ending.finished) {
    reason = "it holds no play in progress";
    return false;
  }
  // The standing as the play was kept must be the one in the file now: a
  // play resumed over another standing would mix two careers.
  std::string standing;
  std::string error;
  const platform::ReadResult read = platform::readPlayerFile(profilePath, standing, error);
  const bool fits = read == platform::ReadResult::Read
                        ? kept.ending.hasProfile && standing == kept.ending.profile
                        : read == platform::ReadResult::Missing && !kept.ending.hasProfile;
  if (!fits) {
    reason = "the standing in " + platform::printable(profilePath) +
             " is not the one it was kept with (saved elsewhere since?)";
    return false;
  }
  return true;
}

void KeptPlay::putAside(const std::string& reason, std::string& refused) {
  const std::string aside = path_ + REFUSED_SUFFIX;
  ++changes_;
  refused = "the kept play " + platform::printable(path_) + " was not resumed: " + reason;
  // Never deleted: whoever wants it back finds it beside, under a new name.
  if (::rename(path_.c_str(), aside.c_str()) == 0) {
    refused += "; it is kept as " + platform::printable(aside);
  } else {
    refused += "; it could not be moved aside (" + std::string(std::strerror(errno)) + ")";
  }
}

bool KeptPlay::startRun(const std::string& profilePath, std::string& refused) {
  refused.clear();
  platform::removeStaleSaves(path_);
  struct stat info {};
  if (::lstat(path_.c_str(), &info) != 0) {
    run_.start(profilePath);
    return false;
  }
  replay::Replay kept;
  std::string reason;
  if (load(profilePath, kept, reason) && run_.resume(kept, profilePath, reason)) {
    onDisk_ = true;
    return true;
  }
  putAside(reason, refused);
  platform::log("%s", refused.c_str());
  run_.start(profilePath);
  return false;
}

void KeptPlay::afterPass(std::uint32_t nowMs) {
  // The loop's last pass: whatever was kept stays for the next start.
  if (!app::app.running) return;
  if (!replay::playInProgress()) {
    playing_ = false;
    if (onDisk_) drop();
    return;
  }
  if (!playing_) {
    playing_ = true;
    keptAtMs_ = nowMs;
    return;
  }
  if (nowMs - keptAtMs_ >= KEEP_EVERY_MS) {
    keptAtMs_ = nowMs;
    write();
  }
}

bool KeptPlay::keepNow() {
  if (!replay::playInProgress()) return true;
  return write();
}

bool KeptPlay::write() {
  std::string error;
  // The snapshot is the recording to the end of the last pass; the pass
  // that takes the close comes after it, so the kept play never closes.
  if (platform::replaceProfileText(path_, run_.recorder().snapshot(), error)) {
    onDisk_ = true;
    ++changes_;
    return true;
  }
  if (!failureSaid_) {
    failureSaid_ = true;
    platform::log("the play in progress could not be kept: %s", error.c_str());
  }
  return false;
}

void KeptPlay::drop() {
  onDisk_ = false;
  ++changes_;
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
    platform::log("the kept play %s could not be removed: %s", platform::printable(path_).c_str(),
                  std::strerror(errno));
  }
}

}  // namespace korvanix::headless
