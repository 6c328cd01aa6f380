// The playing screen: the page for this frame, and the live game laid over
// the board.
#include "game/game_record.hpp"
#include "gfx/surface.hpp"

namespace korvanix::game {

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
  gfx::presentFrame();
}

}  // namespace korvanix::game
