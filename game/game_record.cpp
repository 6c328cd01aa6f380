#include "game/game_record.hpp"

#include <utility>

#include "game/format_line.hpp"
#include "game/profile.hpp"
#include "game/wrap32.hpp"
#include "platform/platform.hpp"
#include "platform/profile_file.hpp"
#include "res/layout.hpp"

namespace korvanix::game {

static_assert(res::MAP_SLOT_COUNT == SLOT_COUNT, "every host slot needs its place on the map");

PlayState play;

GameRecord::GameRecord(std::string profilePath) : profilePath_(std::move(profilePath)) {
  activeHostCount = 0;
  for (int slot = 0; slot < SLOT_COUNT; ++slot) {
    hosts[slot].y = res::MAP_SLOTS[slot].y;
    hosts[slot].x = res::MAP_SLOTS[slot].x;
    slotActive[slot] = 0;
  }
  homeX = res::HOME_NODE.x;
  homeY = res::HOME_NODE.y;
  loadProfile();
}

void GameRecord::loadProfile() {
  // A standing that could not be saved is worth more than the file's older
  // one: it is kept until a save succeeds, so the next EXIT tries again.
  // A file never read is looked at again: once readable, its standing wins.
  if (unsavedStanding_ && !profileUnread_) return;
  std::int32_t* const fields[PROFILE_FIELD_COUNT] = {&savedScore, &savedHacks, &savedMoney,
                                                     &savedCpuLevel, &savedPlaySeconds};
  std::string text;
  std::string error;
  switch (platform::readPlayerFile(profilePath_, text, error)) {
    case platform::ReadResult::Read:
      parseProfileValues(text, fields);
      standingKnown_ = true;
      profileUnread_ = false;
      unsavedStanding_ = false;
      break;
    case platform::ReadResult::Missing:
      if (!unsavedStanding_) setDefaultStanding();
      standingKnown_ = true;
      profileUnread_ = false;
      break;
    case platform::ReadResult::Unreadable:
      // The standing in memory plays on; the file is never written over.
      if (!standingKnown_) setDefaultStanding();
      standingKnown_ = true;
      if (!profileUnread_) tellNotSaved(error + " (it is left as it is)");
      profileUnread_ = true;
      unreadReason_ = error;
      break;
  }
}

void GameRecord::refuseSaves(std::string reason) {
  savesRefused_ = std::move(reason);
  tellNotSaved(savesRefused_);
}

void GameRecord::tellNotSaved(const std::string& what) {
  platform::system().profileNotSaved("profile not saved: " + what);
}

void GameRecord::setDefaultStanding() {
  savedScore = DEFAULT_SCORE;
  savedHacks = DEFAULT_HACKS;
  savedMoney = DEFAULT_MONEY;
  savedCpuLevel = DEFAULT_CPU_LEVEL;
  savedPlaySeconds = DEFAULT_PLAY_SECONDS;
}

void GameRecord::saveProfile() {
  const std::int32_t values[PROFILE_FIELD_COUNT] = {savedScore, savedHacks, savedMoney,
                                                    savedCpuLevel, savedPlaySeconds};
  std::string error;
  if (!savesRefused_.empty() || profileUnread_) {
    // Nothing is written: another copy owns the file, or what it holds was
    // never read.
    unsavedStanding_ = true;
    tellNotSaved(!savesRefused_.empty() ? savesRefused_ : unreadReason_);
    return;
  }
  if (platform::replaceProfileText(profilePath_, formatProfileValues(values), error)) {
    unsavedStanding_ = false;
    platform::system().profileWritten();
  } else {
    // The old file stays as it was; the player is told, and the standing
    // lives on in memory.
    unsavedStanding_ = true;
    tellNotSaved(error);
  }
}

void GameRecord::beginPlay() {
  loadProfile();
  score = savedScore;
  hacks = savedHacks;
  money = savedMoney;
  cpuLevel = savedCpuLevel;
  play.commandState = COMMAND_IDLE;
  play.elapsedSeconds = 0;
  play.lastDrainSecond = 0;
  play.clockMs = mulWrap(savedPlaySeconds, 1000);
  play.gameLost = 0;
  for (int slot = 0; slot < SLOT_COUNT; ++slot) slotActive[slot] = 0;
  activeHostCount = 0;
  play.sinceSpawnMs = 0;
  formatLine(play.consoleLine1, "Welcome to the console");
  formatLine(play.consoleLine2, "Tap on [HELP] for instructions.");
  formatLine(play.consoleLine3, "");
  formatLine(play.hintLine, "click on a host to select it.");
  formatLine(play.statusLine, "idle");
  play.traceActive = 0;
}

void GameRecord::endPlay() {
  savedScore = score;
  savedHacks = hacks;
  savedMoney = money;
  savedCpuLevel = cpuLevel;
  savedPlaySeconds = play.clockMs / 1000;
  saveProfile();
  loadProfile();
}

// Nothing to release and, on purpose, nothing saved: only EXIT writes the
// standing. The window keeps a play in progress apart, as its recording.
void GameRecord::shutdown() {}

void clearPlayState() {
  play.gameLost = 0;
  play.selectedHost = 0;
  play.spinnerFrame = 0;
  play.transferBarFrame = 0;
  play.sinceSpawnMs = 0;
  play.traceActive = 0;
  play.traceRemainingMs = 0;
  play.traceTotalMs = 0;
  play.commandState = COMMAND_IDLE;
  play.crackedChars = 0;
  play.hackStartMs = 0;
  play.secondMarkMs = 0;
  play.secondTick = 0;
  play.paused = 0;
  play.helpShown = 0;
  play.spawnIntervalSeconds = 0;
}

}  // namespace korvanix::game
