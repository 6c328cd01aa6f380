// The busy board every frame figure draws, on Linux and under Wine alike:
// ten hosts, a bounced link, a long crack under a long trace and every text
// line full. Put back before every frame, so each draws the same board.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/game_record.hpp"
#include "res/layout.hpp"

namespace korvanix::bench {

constexpr std::size_t FRAME_BYTES = sizeof(std::uint16_t) * res::SCREEN_PIXELS;
constexpr std::int32_t FRAME_MS = 16;

struct BusyBoard {
  game::PlayState playState;
  std::int32_t score, hacks, money, cpuLevel, homeX, homeY, activeHostCount;
  std::int32_t slotActive[game::SLOT_COUNT];
  game::Host hosts[game::SLOT_COUNT];

  void capture(const game::GameRecord& r);
  void restore(game::GameRecord& r) const;
};

// Makes the busy board in the game the app has started, and keeps it.
void buildBusyBoard();
extern BusyBoard busyBoard;

}  // namespace korvanix::bench
