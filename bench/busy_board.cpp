#include "bench/busy_board.hpp"

#include <cstring>

#include "app/app.hpp"
#include "game/format_line.hpp"
#include "platform/tap_latch.hpp"

namespace korvanix::bench {

using game::GameRecord;
using game::Host;
using game::play;
using game::SLOT_COUNT;

namespace {
// A text line as full as it can be: 127 characters, far wider than the screen.
constexpr const char* FULL_LINE =
    "Left to transfer : 98 USD [*****************. ] 12.34.56 proxy Good credit @: "
    "Hide your IP with: 203.117.9 net cracking [64] ####";

}  // namespace

BusyBoard busyBoard;

void BusyBoard::capture(const GameRecord& r) {
  playState = play;
  score = r.score;
  hacks = r.hacks;
  money = r.money;
  cpuLevel = r.cpuLevel;
  homeX = r.homeX;
  homeY = r.homeY;
  activeHostCount = r.activeHostCount;
  std::memcpy(slotActive, r.slotActive, sizeof slotActive);
  std::memcpy(hosts, r.hosts, sizeof hosts);
}

void BusyBoard::restore(GameRecord& r) const {
  play = playState;
  r.score = score;
  r.hacks = hacks;
  r.money = money;
  r.cpuLevel = cpuLevel;
  r.homeX = homeX;
  r.homeY = homeY;
  r.activeHostCount = activeHostCount;
  std::memcpy(r.slotActive, slotActive, sizeof slotActive);
  std::memcpy(r.hosts, hosts, sizeof hosts);
}

// Ten hosts on the map (so none can spawn), three of them cracked and strung
// into a bounced link, a crack of a 64-character password running at CPU
// level 1 (two minutes to go) under a long trace countdown, and every text
// line filled to its last character.
void buildBusyBoard() {
  GameRecord& r = app::record();
  r.beginPlay();
  r.score = 40;
  r.hacks = 3;
  r.money = 1000000;  // no drain can end the play
  r.cpuLevel = 1;
  for (int slot = 0; slot < SLOT_COUNT; ++slot) {
    Host& host = r.hosts[slot];
    host.octet1 = 100 + slot;
    host.octet2 = 200 + slot;
    host.octet3 = 17 * slot;
    host.type = slot % 3;
    host.passwordLength = game::PASSWORD_CAPACITY;
    for (int i = 0; i < game::PASSWORD_CAPACITY; ++i)
      host.password[i] = static_cast<char>('a' + (i * 7 + slot) % 26);
    host.money = 90;
    host.traceSeconds = 22 + slot;
    host.hacked = slot < 3 ? 1 : 0;
    r.slotActive[slot] = 1;
  }
  r.activeHostCount = SLOT_COUNT;
  play.bounceChain[0] = 0;
  play.bounceChain[1] = 1;
  play.bounceChain[2] = 2;
  play.bounceCount = 3;
  play.selectedHost = 7;
  play.commandState = game::COMMAND_HACKING;
  play.clockMs = 600000;
  play.elapsedSeconds = play.clockMs / 1000;
  play.secondMarkMs = play.clockMs - 500;
  play.lastDrainSecond = play.elapsedSeconds;
  play.sinceSpawnMs = 0;
  play.hackStartMs = play.clockMs;
  play.crackedChars = 0;
  play.traceActive = 1;
  play.traceTotalMs = 100000;
  play.traceRemainingMs = 60000;
  play.soundOn = 1;
  for (game::TextLine* line :
       {&play.consoleLine1, &play.consoleLine2, &play.consoleLine3, &play.newsLabel,
        &play.newsAddress, &play.hintLine, &play.statusLine}) {
    game::formatLine(*line, "%s", FULL_LINE);
  }
  platform::tapLatch = platform::TapLatch{};
  busyBoard.capture(r);
}

}  // namespace korvanix::bench
