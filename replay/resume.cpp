#include "replay/resume.hpp"

#include "app/app.hpp"
#include "app/state_dump.hpp"
#include "game/game_record.hpp"
#include "platform/profile_file.hpp"
#include "platform/tap_latch.hpp"
#include "platform/wall_clock.hpp"
#include "replay/replay_profile.hpp"

namespace korvanix::replay {

// What a frame takes at the display's pace: the time a resumed play's first
// live frame counts, as the kept play's own frames did.
constexpr std::uint32_t RESUMED_FRAME_MS = 16;

void HandOver::rebase() {
  if (!rebasePending_) return;
  rebasePending_ = false;
  shiftMs_ = resumedTick_ + RESUMED_FRAME_MS - live_.tickMs();
}

std::uint32_t HandOver::tickMs() {
  if (player_ != nullptr) return player_->tickMs();
  rebase();
  return live_.tickMs() + shiftMs_;
}

void HandOver::spinUntil(std::uint32_t startMs, std::uint32_t waitMs) {
  if (player_ != nullptr) {
    player_->spinUntil(startMs, waitMs);
  } else {
    rebase();
    live_.spinUntil(startMs - shiftMs_, waitMs);
  }
}

std::uint32_t HandOver::spinEndMs(std::uint32_t startMs, std::uint32_t waitMs) {
  if (player_ != nullptr) return player_->spinEndMs(startMs, waitMs);
  rebase();
  return live_.spinEndMs(startMs - shiftMs_, waitMs) + shiftMs_;
}

bool HandOver::createWindow(const char* title, platform::WindowProcedure procedure) {
  if (player_ == nullptr) return live_.createWindow(title, procedure);
  // The live window opens when the play is back, on its board.
  haveWindow_ = true;
  title_ = title;
  procedure_ = procedure;
  return player_->createWindow(title, procedure);
}

bool HandOver::pollMessage(platform::Message& out) {
  return player_ != nullptr ? player_->pollMessage(out) : live_.pollMessage(out);
}

void HandOver::postMessage(const platform::Message& message) {
  if (player_ != nullptr) {
    player_->postMessage(message);
  } else {
    live_.postMessage(message);
  }
}

void HandOver::defaultHandling(const platform::Message& message) {
  if (player_ != nullptr) {
    player_->defaultHandling(message);
  } else {
    live_.defaultHandling(message);
  }
}

void HandOver::present(const std::uint16_t* pixels) {
  if (player_ != nullptr) {
    player_->present(pixels);
  } else {
    live_.present(pixels);
  }
}

void HandOver::startLoopingSound() {
  if (player_ != nullptr) {
    player_->startLoopingSound();
  } else {
    live_.startLoopingSound();
  }
}

void HandOver::stopSound() {
  if (player_ != nullptr) {
    player_->stopSound();
  } else {
    live_.stopSound();
  }
}

std::string HandOver::defaultProfilePath() {
  return player_ != nullptr ? player_->defaultProfilePath() : live_.defaultProfilePath();
}

void HandOver::profileWritten() {
  if (player_ != nullptr) {
    player_->profileWritten();
  } else {
    live_.profileWritten();
  }
}

void HandOver::goLive() {
  if (player_ == nullptr) return;
  Replayer& player = *player_;
  player_ = nullptr;
  // The clock stood still while the play was kept, as while the device
  // slept, and while the window came back.
  resumedTick_ = player.lastTick();
  shiftMs_ = resumedTick_ - live_.tickMs();
  rebasePending_ = true;
  if (haveWindow_) live_.createWindow(title_, procedure_);
  if (player.soundPlaying()) {
    live_.startLoopingSound();
  } else {
    live_.stopSound();
  }
  if (player.lastFrame() != nullptr) live_.present(player.lastFrame());
}

// The game never outlives the platform it runs on.
RecordedRun::~RecordedRun() {
  if (recorder_) platform::setSystem(nullptr);
}

void RecordedRun::stop() {
  app::appShutdown();
  platform::setSystem(nullptr);
  recorder_.reset();
}

bool RecordedRun::resume(const Replay& kept, const std::string& profilePath, std::string& reason) {
  const Ending& end = kept.ending;
  if (end.finished || end.passes == 0) {
    reason = "it holds no play in progress";
    return false;
  }
  ReplayProfile start;
  if (!start.prepare(kept, {}, reason)) {
    reason = "cannot lay down its starting profile: " + reason;
    return false;
  }
  // A standing the player made read-only refused the play's saves; the copy
  // refuses them too, so the play comes back with its standing unsaved.
  if (kept.hasProfile && platform::isReadOnlyFile(profilePath)) {
    platform::copyPermissions(profilePath, start.path());
  }
  app::freshProcess();
  Replayer player(kept, start.path());
  player.drawOnlyTheEnd();
  hand_.follow(player);
  // The recorder reads the starting profile through the hand: the copy. It
  // records the same play on, under its name; one kept before plays were
  // named gets one now.
  recorder_.emplace(hand_, kept.play.named() ? kept.play : newPlayIdentity());
  player.start(&*recorder_);
  while (player.runPass()) {
  }
  std::string differs;
  if (player.parted()) {
    differs = "it parts from the game " + player.partingSoFar().parting();
  } else if (app::app.passes != end.passes || !app::app.running) {
    differs = "the game ends before it does";
  } else {
    // As the recorder's snapshot takes its end: silenced, as by a shut-down.
    std::string profile;
    const bool hasProfile = platform::readProfileText(app::record().profilePath(), profile);
    if (fnv1a(app::stateDump(player.lastTick(), false)) != end.dumpDigest) {
      differs = "the state it ends with differs";
    } else if (hasProfile != end.hasProfile || (hasProfile && profile != end.profile)) {
      differs = "the standing it ends with differs";
    } else if (std::string why;
               ((player.lastFrame() != nullptr) != end.hasFrame ||
                (end.hasFrame && frameDigest(player.lastFrame()) != end.frameDigest)) &&
               sameArt(kept.art, why)) {
      differs = "the board it ends on differs";
    }
  }
  app::app.drawFrames = true;
  if (!differs.empty()) {
    stop();
    hand_.letGo();
    reason = differs;
    return false;
  }
  resumedTick_ = player.lastTick();
  // The standing file holds what the copy does (the backend checked it).
  app::record().moveProfile(profilePath);
  hand_.goLive();
  return true;
}

void RecordedRun::start(const std::string& profilePath) {
  hand_.letGo();
  app::freshProcess();
  recorder_.emplace(hand_, newPlayIdentity());
  platform::setSystem(&*recorder_);
  app::staticInit(profilePath);
  app::appStartup();
}

PlayIdentity newPlayIdentity() {
  return {platform::uniqueNumber(), platform::secondsSinceEpoch()};
}

bool playInProgress() {
  return app::app.running && app::app.screenState == app::SCREEN_PLAYING;
}

}  // namespace korvanix::replay
