// The page's entry: the profile folder is read back from the browser's
// storage first, then the game starts and the browser runs one pass of the
// frame loop per animation frame. Every play is recorded as it goes, so the
// player can save it as a replay, and kept whenever the page may be lost, so
// the next load goes on with it; each run that plays is kept among the
// plays, as the window keeps them. A replay chosen to watch takes the page's
// next load instead of a play, on the shared session (theatre.js draws its
// controls and timeline).
#include <emscripten.h>

#include <cstdint>
#include <string>

#include "app/app.hpp"
#include "backends/shared/kept_play.hpp"
#include "backends/web/web_game.hpp"
#include "platform/folder.hpp"
#include "platform/log.hpp"
#include "platform/process.hpp"
#include "replay/recorder.hpp"
#include "replay/resume.hpp"
#include "res/resources.hpp"

// Mounts the persistent profile folder and reads it back from IndexedDB,
// once this tab holds the standing (kept_play.js) and the damaged entries
// are moved aside; then starts the game, with or without what was kept.
// The store that writes it through lives in store.js.
EM_JS(void, korvanix_js_open_profile,
      (const char* folderName, int limit, const char* keptName, int keptLimit,
       const char* playsName),
      {
        korvanixOpenStore(
            UTF8ToString(folderName), limit, UTF8ToString(keptName), keptLimit,
            UTF8ToString(playsName), function() { Module._korvanix_start(); });
      });

// Whether this tab holds the standing (kept_play.js): one that watches or
// waits for another tab neither saves nor keeps a play.
EM_JS(int, korvanix_js_holds_standing, (),
      { return typeof korvanixStanding == 'undefined' || korvanixStanding.owner ? 1 : 0; });

// The page's note line under the canvas.
EM_JS(void, korvanix_js_show_note, (const char* text), {
  if (Module.korvanixShowLine) Module.korvanixShowLine('note', UTF8ToString(text));
});

// Tells the game when the page is hidden or shown again.
EM_JS(void, korvanix_js_watch_visibility, (), {
  document.addEventListener(
      'visibilitychange', function() { Module._korvanix_visibility(document.hidden ? 1 : 0); });
});

namespace korvanix::web {

PageGame page;

// The page's tests' hooks (web_debug.cpp).
void installDebugHooks();

namespace {

// What was done to the kept play goes on to the browser's storage.
void storeKeptPlay() {
  if (page.kept == nullptr || page.kept->changes() == page.keptChanges) return;
  page.keptChanges = page.kept->changes();
  page.machine->storeFolder();
}

void onePass();

// The run from the title, on the standing as it was last saved.
void startRun() {
  page.finishedReplay.clear();
  page.machine->switchOn();
  page.run->start(page.machine->defaultProfilePath());
  beginPlays();
  // 0 frames per second: one pass per animation frame of the browser (or
  // of a 60-a-second timer while the screen stands still: main_loop.js).
  emscripten_set_main_loop(onePass, 0, false);
  page.loopRunning = true;
  if (page.machine->hidden()) emscripten_pause_main_loop();
}

// A tap on the dark screen switches the game on again, as the handheld's
// power button did.
void switchOn() {
  startRun();
  EM_ASM({
    if (Module.korvanixSwitchedOn) Module.korvanixSwitchedOn();
  });
}

void onePass() {
  if (waitingForPages()) return;
  page.playWatch.before();
  if (app::framePass()) {
    page.playWatch.after();
    if (page.playWatch.playEnded) keepSnapshotAmongPlays();
    // Only every half minute of play is the recording written out.
    if (page.kept != nullptr && page.ownsStanding) {
      page.kept->afterPass(page.machine->peekTickMs() + page.run->hand().clockShift());
      storeKeptPlay();
    }
    return;
  }
  // The player quit from the title: the run ends and the screen goes dark,
  // as the handheld switched off; the page stays.
  app::appShutdown();
  page.finishedReplay = page.run->recorder().finish(true);
  keepAmongPlays(page.finishedReplay, page.run->recorder().lengthMs());
  emscripten_cancel_main_loop();
  page.loopRunning = false;
  page.machine->switchOff(switchOn);
  EM_ASM({
    if (Module.korvanixEnded) Module.korvanixEnded();
  });
}

// The page may be lost now (hidden, frozen, left): the play in progress is
// kept, and everything goes on to the browser's storage at once.
void keepNow() {
  if (page.kept == nullptr || !page.ownsStanding || !page.loopRunning) return;
  page.kept->keepNow();
  page.keptChanges = page.kept->changes();
  // Listed as the window lists a play closed on its board.
  if (replay::playInProgress()) keepSnapshotAmongPlays();
  page.machine->storeFolder();
}

}  // namespace

// The run of the tab that holds the standing: the kept play brought back,
// or the title.
void startOwnedRun() {
  static shared::KeptPlay keeper(WEB_KEPT_PLAY, *page.run);
  // The page's load waits while a play comes back: beyond some hours of
  // play it is set aside instead of holding the page.
  keeper.bringBackAtMost(MOST_PASSES_BROUGHT_BACK);
  page.kept = &keeper;
  std::string refused;
  const double before = emscripten_get_now();
  if (keeper.startRun(page.machine->defaultProfilePath(), refused)) {
    // How long bringing the play back took: the page's figures read it.
    EM_ASM({ Module.korvanixResumeMs = $0; }, emscripten_get_now() - before);
  }
  if (!refused.empty()) {
    const std::string line = "Your play was not resumed: " + refused.substr(refused.find(':') + 2) +
                             ". The game starts at the title.";
    korvanix_js_show_note(line.c_str());
  }
  beginPlays();
  storeKeptPlay();
  emscripten_set_main_loop(onePass, 0, false);
  page.loopRunning = true;
  if (page.machine->hidden()) emscripten_pause_main_loop();
}

}  // namespace korvanix::web

extern "C" {

EMSCRIPTEN_KEEPALIVE void korvanix_start() {
  static bool started = false;
  if (started) return;
  started = true;
  using namespace korvanix::web;
  installDebugHooks();
  if (watchChosenReplay()) return;
  static korvanix::replay::RecordedRun recorded(*page.machine);
  page.run = &recorded;
  // A tab that does not hold the standing (another plays it) keeps nothing.
  if (korvanix_js_holds_standing() == 0) {
    page.ownsStanding = false;
    startRun();
    return;
  }
  // A kept play is brought back onto the board, which must be drawn as it
  // was kept: it waits for the pages that come after the title's.
  if (!korvanix::res::latePagesIn() && korvanix::platform::pathExists(WEB_KEPT_PLAY)) {
    page.resumeWhenPagesCome = true;
    fetchLatePages();
    return;
  }
  startOwnedRun();
}

// The page may be lost (frozen, left): keep the play in progress.
EMSCRIPTEN_KEEPALIVE void korvanix_keep() {
  korvanix::web::keepNow();
}

// Another tab takes the game over: the play is kept here first, then this
// tab stops, dark, and writes nothing more.
EMSCRIPTEN_KEEPALIVE void korvanix_let_go() {
  korvanix::web::PageGame& page = korvanix::web::page;
  if (page.run == nullptr || !page.ownsStanding) return;
  korvanix::web::keepNow();
  page.ownsStanding = false;
  if (page.loopRunning) emscripten_cancel_main_loop();
  page.loopRunning = false;
  page.machine->switchOff([] {});
}

// A hidden page sleeps as the handheld did when switched off: no pass runs,
// nothing is drawn, and its clock stands still until it is shown again.
EMSCRIPTEN_KEEPALIVE void korvanix_visibility(int hidden) {
  korvanix::web::PageGame& page = korvanix::web::page;
  page.machine->setHidden(hidden != 0);
  // Watching goes on from where it stopped, not racing to catch up.
  korvanix::web::watchShownAgain();
  if (!page.loopRunning) return;
  if (hidden != 0) {
    emscripten_pause_main_loop();
    // A phone may end a hidden tab with no word more.
    if (!korvanix::web::watching()) korvanix::web::keepNow();
  } else {
    emscripten_resume_main_loop();
  }
}

EMSCRIPTEN_KEEPALIVE void korvanix_present_again() {
  korvanix::web::page.machine->presentAgain();
}

}  // extern "C"

int main() {
  // The page's libc starts with every permission masked, which would make a
  // new profile unreadable to the next visit: begin with the usual mask.
  korvanix::platform::useUsualFileMask();
  static korvanix::web::WebPlatform web;
  korvanix::web::page.machine = &web;
  korvanix::platform::setSystem(&web);
  korvanix_js_watch_visibility();
  korvanix_js_open_profile(
      korvanix::web::WEB_PROFILE_FOLDER, static_cast<int>(korvanix::web::STORED_FILE_LIMIT),
      korvanix::web::WEB_KEPT_PLAY, static_cast<int>(korvanix::web::STORED_KEPT_LIMIT),
      korvanix::web::WEB_PLAYS);
  // Returning keeps the page's runtime alive; korvanix_start runs once the
  // profile folder has been read back.
  return 0;
}
