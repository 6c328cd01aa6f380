#include "backends/shared/kept_play.hpp"

#include <utility>

#include "app/app.hpp"
#include "platform/folder.hpp"
#include "platform/log.hpp"
#include "platform/profile_file.hpp"

namespace korvanix::shared {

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
  if (mostPasses_ > 0 && kept.ending.passes > mostPasses_) {
    const std::uint64_t minutes = kept.ending.passes / (60 * 60);
    reason = "it is too long to bring back here (some " + std::to_string(minutes / 60) + " h " +
             std::to_string(minutes % 60) + " min of play); the program can watch it";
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
  ++changes_;
  refused = "the kept play " + platform::printable(path_) + " was not resumed: " + reason;
  // Never deleted, nor put over one set aside before: whoever wants it back
  // finds it beside, under a new name.
  std::string aside;
  std::string error;
  if (platform::moveAsideNumbered(path_, REFUSED_SUFFIX, aside, error)) {
    refused += "; it is kept as " + platform::printable(aside);
  } else {
    refused += "; it could not be moved aside (" + error + ")";
  }
}

bool KeptPlay::startRun(const std::string& profilePath, std::string& refused) {
  refused.clear();
  platform::removeStaleSaves(path_);
  if (!platform::pathExists(path_)) {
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
    // Gone only once the standing the play led to is on the disk.
    if (!unsavedStanding()) {
      holding_ = false;
      frozen_ = false;
      if (onDisk_) drop();
    } else if (!holding_ && platform::isReadOnlyFile(app::record().profilePath())) {
      holding_ = true;
      write();
    } else if (!holding_) {
      // Recorded past the save that failed, a kept play would not fit the
      // file: the one written before it stays.
      holding_ = onDisk_;
      frozen_ = true;
    }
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
  if (!replay::playInProgress() && !(holding_ && !frozen_)) return true;
  return write();
}

bool KeptPlay::unsavedStanding() const {
  return app::recordBuilt() && app::record().unsavedStanding();
}

bool KeptPlay::write() {
  if (frozen_) return false;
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

bool KeptPlay::standingLeftUnsaved(std::string& line) const {
  // A standing the player made read-only is theirs to leave unsaved.
  if (!unsavedStanding() || !frozen_) return false;
  line = "your standing could not be saved in " + platform::printable(app::record().profilePath()) +
         "; ";
  line += holding_ ? "the play kept in " + platform::printable(path_) +
                         " comes back at the next start, from before the save that failed"
                   : "no kept play leads to it";
  return true;
}

void KeptPlay::drop() {
  onDisk_ = false;
  ++changes_;
  std::string error;
  if (!platform::removeFileOrLink(path_, error)) {
    platform::log("the kept play could not be removed: %s", error.c_str());
  }
}

}  // namespace korvanix::shared
