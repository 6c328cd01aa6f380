#include "app/pass_digest.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "app/app.hpp"
#include "game/game_record.hpp"
#include "platform/tap_latch.hpp"

namespace korvanix::app {

namespace {

// The words are gathered first, then folded in four interleaved lanes: one
// chain of multiplies a word would cost more than the pass itself.
struct Fold {
  std::array<std::uint32_t, 1024> words;
  std::size_t count = 0;
  void word(std::uint32_t value) { words[count++] = value; }
  void word(std::int32_t value) { word(static_cast<std::uint32_t>(value)); }
  // Text up to its length, four characters a word, the last padded with zeros.
  void text(const char* chars, std::size_t length) {
    word(static_cast<std::uint32_t>(length));
    for (std::size_t at = 0; at < length; at += 4) {
      std::uint32_t value = 0;
      std::memcpy(&value, chars + at, std::min<std::size_t>(4, length - at));
      word(value);
    }
  }
  void line(const game::TextLine& line) {
    text(line.text, strnlen(line.text, game::TEXT_LINE_SIZE));
  }
};

}  // namespace

std::uint64_t passDigest(std::uint64_t hash, std::uint32_t tick, bool soundPlaying) {
  Fold f;
  f.word(tick);
  f.word(static_cast<std::uint32_t>(soundPlaying));
  f.word(static_cast<std::uint32_t>(app.running));
  f.word(app.lastTick);
  f.word(app.screenState);
  f.word(app.exitCode);
  f.word(static_cast<std::uint32_t>(app.passes));
  f.word(static_cast<std::uint32_t>(app.passes >> 32));
  f.word(app.lastDtMs);
  f.word(platform::tapLatch.tapPending);
  f.word(platform::tapLatch.tapX);
  f.word(platform::tapLatch.tapY);
  const game::GameRecord& r = record();
  for (const std::int32_t value :
       {r.savedScore, r.savedHacks, r.savedMoney, r.savedCpuLevel, r.savedPlaySeconds, r.score,
        r.hacks, r.money, r.cpuLevel, r.homeX, r.homeY, r.activeHostCount}) {
    f.word(value);
  }
  for (int slot = 0; slot < game::SLOT_COUNT; ++slot) {
    const game::Host& host = r.hosts[slot];
    f.word(r.slotActive[slot]);
    for (const std::int32_t value :
         {host.octet1, host.octet2, host.octet3, host.type, host.passwordLength, host.money, host.x,
          host.y, host.traceSeconds, host.hacked}) {
      f.word(value);
    }
    f.text(host.password,
           static_cast<std::size_t>(std::clamp(host.passwordLength, 0, game::PASSWORD_CAPACITY)));
  }
  const game::PlayState& p = game::play;
  for (const std::int32_t value :
       {p.commandState,     p.selectedHost, p.bounceCount,  p.traceActive,
        p.traceRemainingMs, p.traceTotalMs, p.clockMs,      p.elapsedSeconds,
        p.secondMarkMs,     p.secondTick,   p.sinceSpawnMs, p.spawnIntervalSeconds,
        p.lastDrainSecond,  p.gameLost,     p.paused,       p.helpShown,
        p.crackedChars,     p.hackStartMs,  p.spinnerFrame, p.transferBarFrame,
        p.soundOn}) {
    f.word(value);
  }
  for (const std::int32_t link : p.bounceChain) f.word(link);
  for (const game::TextLine* line : {&p.statusLine, &p.hintLine, &p.consoleLine1, &p.consoleLine2,
                                     &p.consoleLine3, &p.newsLabel, &p.newsAddress}) {
    f.line(*line);
  }
  constexpr std::uint64_t PRIME = 0x100000001b3ULL;
  std::uint64_t lanes[4] = {hash, hash ^ 1, hash ^ 2, hash ^ 3};
  while (f.count % 4 != 0) f.word(0u);
  for (std::size_t at = 0; at < f.count; at += 4) {
    for (std::size_t lane = 0; lane < 4; ++lane)
      lanes[lane] = (lanes[lane] ^ f.words[at + lane]) * PRIME;
  }
  for (const std::uint64_t lane : lanes) hash = (hash ^ lane) * PRIME;
  return hash;
}

}  // namespace korvanix::app
