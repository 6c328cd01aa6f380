// The playing screen: the page for this frame, and the live game laid over
// the board. Only reads the game state; every frame is drawn from scratch.
#include "game/game_record.hpp"
#include "game/wrap32.hpp"
#include "gfx/surface.hpp"

namespace korvanix::game {

namespace {

using gfx::COLOR_GREEN;
using gfx::COLOR_ORANGE;
using gfx::COLOR_RED;
using gfx::COLOR_WHITE;
using gfx::drawLine;
using gfx::drawRect;
using gfx::drawString;
using gfx::drawText;

constexpr const char* STATUS_WORDS[4] = {"idle", "hacking", "connected", "transfer $"};

void drawHostMarkers(const GameRecord& record) {
  for (int slot = 0; slot < SLOT_COUNT; ++slot) {
    const Host& host = record.hosts[slot];
    const int x = host.x;
    const int y = host.y;
    if (record.slotActive[slot] == 1 && slot == play.selectedHost) {
      drawRect(x - 3, y - 3, x + 3, y + 3, COLOR_ORANGE);
      drawRect(x - 4, y - 4, x + 4, y + 4, COLOR_ORANGE);
    }
    if (record.slotActive[slot] != 1) continue;
    drawRect(x - 5, y - 5, x + 5, y + 5, COLOR_ORANGE);
    if (host.hacked == 1) {
      drawLine(x - 5, y, x + 5, y, COLOR_ORANGE);
      drawLine(x, y - 5, x, y + 5, COLOR_ORANGE);
    }
    // While a command runs no host shows its trace time.
    if (play.commandState == COMMAND_IDLE) drawText(x, y + 5, "%d", host.traceSeconds);
  }
}

void drawNumbers(const GameRecord& record) {
  drawText(22, 266, "%d", mulWrap(record.cpuLevel, 100));
  // The part after the point is not padded: 1005 seconds read 1.5.
  const std::int32_t seconds = play.clockMs / 1000;
  drawText(73, 258, "%d.%d", seconds / 1000, seconds % 1000);
  drawText(180, 245, "$%d", record.money);
  drawText(180, 271, "%d", record.score);
}

const Host& linkHost(const GameRecord& record, int index) {
  return record.hosts[play.bounceChain[index]];
}

void drawBouncedLink(const GameRecord& record) {
  if (play.bounceCount == 0) {
    drawString(119, 303, "No BNC link");
    return;
  }
  std::int32_t sum = 0;
  for (int i = 0; i < play.bounceCount; ++i) sum = addWrap(sum, linkHost(record, i).traceSeconds);
  drawText(119, 303, "%d/%dsecs", play.bounceCount, sum);
  drawLine(record.homeX, record.homeY, linkHost(record, 0).x, linkHost(record, 0).y, COLOR_WHITE);
  for (int j = 0; j + 1 < play.bounceCount; ++j) {
    const Host& from = linkHost(record, j);
    const Host& to = linkHost(record, j + 1);
    drawLine(from.x, from.y, to.x, to.y, COLOR_WHITE);
  }
}

void drawTextLines() {
  drawText(1, 182, ">%s", play.consoleLine1.c_str());
  drawText(1, 193, ">%s", play.consoleLine2.c_str());
  drawText(1, 204, ">%s", play.consoleLine3.c_str());
  drawText(1, 215, "#%s%s", play.newsLabel.c_str(), play.newsAddress.c_str());
  drawString(1, 135, play.hintLine.c_str());
  drawString(50, 1, play.statusLine.c_str());
  if (play.commandState >= 0 && play.commandState < 4) {
    drawString(155, 1, STATUS_WORDS[play.commandState]);
  }
}

// The route home -> link -> target in green, and the trace creeping from the
// target straight towards home in red as the countdown runs down.
void drawConnection(const GameRecord& record) {
  const Host& target = record.hosts[play.selectedHost];
  const int hx = target.x;
  const int hy = target.y;
  if (play.bounceCount == 0) {
    drawLine(record.homeX, record.homeY, hx, hy, COLOR_GREEN);
  } else {
    const Host& last = linkHost(record, play.bounceCount - 1);
    drawLine(last.x, last.y, hx, hy, COLOR_GREEN);
  }
  // With no countdown length the share left is undefined: no trace line.
  if (play.traceTotalMs == 0) return;
  const std::int32_t pct = divWrap(mulWrap(play.traceRemainingMs, 100), play.traceTotalMs);
  std::int32_t dx = record.homeX - hx;
  dx = subWrap(dx, mulWrap(dx, pct) / 100);  // truncates towards zero, also below zero
  std::int32_t dy = record.homeY - hy;
  dy = subWrap(dy, mulWrap(dy, pct) / 100);
  const std::int32_t tipX = addWrap(hx, dx);
  const std::int32_t tipY = addWrap(hy, dy);
  drawLine(hx, hy, tipX, tipY, COLOR_RED);
  drawRect(subWrap(tipX, 3), subWrap(tipY, 3), addWrap(tipX, 3), addWrap(tipY, 3), COLOR_GREEN);
}

}  // namespace

void GameRecord::initDisplay() {
  gfx::createSurface(240, 320, 16);
}

void GameRecord::render() {
  // Nothing is drawn over the help and pause pages; help wins.
  if (play.helpShown == 1) {
    gfx::loadPage(gfx::PAGE_HELP);
    gfx::drawPage();
    gfx::presentFrame();
    return;
  }
  if (play.paused == 1) {
    gfx::loadPage(gfx::PAGE_PAUSED);
    gfx::drawPage();
    gfx::presentFrame();
    return;
  }
  gfx::loadPage(gfx::PAGE_BOARD);
  gfx::drawPage();
  drawHostMarkers(*this);
  drawNumbers(*this);
  drawBouncedLink(*this);
  drawTextLines();
  drawRect(homeX - 5, homeY - 5, homeX + 5, homeY + 5, COLOR_GREEN);
  if (play.commandState != COMMAND_IDLE) drawConnection(*this);
  drawString(195, 150, play.soundOn == 1 ? "ON" : "OFF");
  gfx::presentFrame();
}

}  // namespace korvanix::game
