#include "app/app.hpp"

#include <memory>

#include "app/window.hpp"
#include "gfx/surface.hpp"
#include "platform/platform.hpp"
#include "platform/profile_file.hpp"
#include "platform/tap_latch.hpp"
#include "res/layout.hpp"

namespace korvanix::app {

using platform::lastTapX;
using platform::lastTapY;
using platform::takeTap;

AppState app;

void freshProcess() {
  game::play = game::PlayState{};
  platform::tapLatch = platform::TapLatch{};
  app = AppState{};
}

namespace {
std::unique_ptr<game::GameRecord> theRecord;
}

void staticInit(const std::string& profilePath) {
  // What a save killed half-way left beside the profile goes first.
  platform::removeStaleSaves(profilePath);
  theRecord = std::make_unique<game::GameRecord>(profilePath);
  gfx::createPens();
}

game::GameRecord& record() {
  return *theRecord;
}

bool recordBuilt() {
  return theRecord != nullptr;
}

void appStartup() {
  // Without a window no tap can arrive; the title simply stays up.
  createMainWindow();
  app.running = true;
  record().initDisplay();
  // Started whatever soundOn says; the in-play switch toggles this same sound.
  platform::system().startLoopingSound();
}

std::int32_t titlePage() {
  std::int32_t choice = CHOICE_NONE;
  if (app.drawFrames) {
    gfx::loadPage(res::PAGE_TITLE);
    gfx::drawPage();
    gfx::drawString(res::TEXT_CAPTION.x, res::TEXT_CAPTION.y, TITLE_CAPTION);
  }
  if (takeTap() == 1) choice = CHOICE_START;
  const int x = lastTapX();
  const int y = lastTapY();
  if (choice == CHOICE_START && res::TAP_QUIT.inside(x, y)) choice = CHOICE_QUIT;
  if (app.drawFrames) gfx::presentFrame();
  return choice;
}

std::int32_t gameOverPage() {
  if (app.drawFrames) {
    gfx::loadPage(res::PAGE_GAME_OVER);
    gfx::drawPage();
  }
  const std::uint16_t tapped = takeTap();
  if (app.drawFrames) gfx::presentFrame();
  return tapped == 1 ? 1 : 0;
}

bool framePass() {
  if (!app.running) return false;
  ++app.passes;
  platform::Message message;
  if (platform::system().pollMessage(message)) {
    if (message.kind == platform::MessageKind::Quit) {
      app.exitCode = message.wParam;
      app.running = false;
      return false;
    }
    windowProc(message);
  }
  if (app.screenState == SCREEN_TITLE) {
    const std::int32_t choice = titlePage();
    if (choice > 0) {
      app.lastTick = platform::tickMs();
      app.screenState = SCREEN_PLAYING;
      if (choice == CHOICE_START) record().beginPlay();
      if (choice == CHOICE_QUIT) app.running = false;
    }
  }
  if (app.screenState == SCREEN_GAME_OVER) {
    if (gameOverPage() > 0) app.screenState = SCREEN_TITLE;
  }
  if (app.running && app.screenState == SCREEN_PLAYING) {
    const std::uint32_t now = platform::tickMs();
    // The difference wraps with the tick count, so it stays the true,
    // small time across 0xFFFFFFFF -> 0.
    const auto dtMs = static_cast<std::int32_t>(now - app.lastTick);
    app.lastTick = now;
    app.lastDtMs = dtMs;
    game::GameRecord& game = record();
    const std::int32_t result = game.update(dtMs);
    if (app.drawFrames) game.render();  // the frame that ends a play is drawn too
    if (result == game::RESULT_LOST) {
      app.screenState = SCREEN_GAME_OVER;
      game.setDefaultStanding();
      game.saveProfile();
      game::clearPlayState();
    }
    if (result == game::RESULT_LEFT) app.screenState = SCREEN_TITLE;
  }
  return app.running;
}

void appShutdown() {
  if (app.shutDown) return;
  app.shutDown = true;
  platform::system().stopSound();
  record().shutdown();
}

int appMain() {
  appStartup();
  while (framePass()) {
  }
  appShutdown();
  return static_cast<int>(app.exitCode);
}

}  // namespace korvanix::app
