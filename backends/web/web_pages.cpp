// The pages the title does not show: fetched (pages.bin) once the first
// frame is up, so the title shares the line with nothing, and given to the
// game when they come; until then a pass that could leave the title waits.
#include <emscripten.h>

#include <cstdint>

#include "app/app.hpp"
#include "backends/web/web_game.hpp"
#include "platform/log.hpp"
#include "res/layout.hpp"
#include "res/resources.hpp"

// Fetches the pages the title does not show (pages.bin) into the game, once
// the first frame is up so the title shares the line with nothing; called
// again, it does nothing. A failed fetch is tried again until it comes:
// the game waits for it to take the player's first tap.
EM_JS(void, korvanix_js_fetch_late_pages, (), {
  if (Module.korvanixPagesLoad) return;
  var wait = 1000;
  var attempt = function() {
    return fetch('pages.bin')
        .then(function(response) {
          if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
          return response.arrayBuffer();
        })
        .then(function(bytes) {
          var size = bytes.byteLength;
          var into = Module._korvanix_late_pages_buffer(size);
          HEAPU8.set(new Uint8Array(bytes), into);
          Module._korvanix_late_pages_in(into, size);
        })
        .catch(function(error) {
          console.warn('korvanix: the pages did not come, trying again: ' + error);
          return new Promise(function(again) { setTimeout(again, wait); }).then(function() {
            wait = Math.min(2 * wait, 16000);
            return attempt();
          });
        });
  };
  Module.korvanixPagesLoad = attempt();
});

namespace korvanix::web {

void fetchLatePages() {
  korvanix_js_fetch_late_pages();
}

// Until the late pages are in, a pass that could leave the title waits: the
// player's tap or key stays queued and is taken once they have come.
bool waitingForPages() {
  if (res::latePagesIn()) {
    page.machine->holdClock(false);
    return false;
  }
  if (page.machine->queuedMessages() == 0 && app::app.screenState == app::SCREEN_TITLE)
    return false;
  // Fetched at the first frame; this only matters should nothing be drawn first.
  fetchLatePages();
  // The rules see no time go by while the pages come: a resumed play goes
  // on from the moment it was kept.
  page.machine->holdClock(true);
  return true;
}

}  // namespace korvanix::web

extern "C" {

EMSCRIPTEN_KEEPALIVE void korvanix_late_pages_fetch() {
  korvanix::web::fetchLatePages();
}

// Room for the late pages' bytes, kept for the program's life: the pages
// point into it.
EMSCRIPTEN_KEEPALIVE std::uint8_t* korvanix_late_pages_buffer(int size) {
  return new std::uint8_t[static_cast<std::size_t>(size > 0 ? size : 1)];
}

// Gives the game the late pages, one BMP after another as the build laid
// them down, each as long as its header says. A short or damaged file still
// lets the game go on: a page missing from it is drawn black, as any page
// that cannot be read.
EMSCRIPTEN_KEEPALIVE void korvanix_late_pages_in(const std::uint8_t* data, int size) {
  using namespace korvanix;
  constexpr int LATE_PAGES[] = {res::PAGE_BOARD, res::PAGE_GAME_OVER, res::PAGE_HELP,
                                res::PAGE_PAUSED};
  constexpr std::size_t HEADER = 14;
  const std::uint8_t* at = data;
  std::size_t left = size > 0 ? static_cast<std::size_t>(size) : 0;
  bool whole = true;
  for (const int id : LATE_PAGES) {
    std::size_t length = 0;
    if (left >= HEADER && at[0] == 'B' && at[1] == 'M') {
      length = static_cast<std::size_t>(at[2]) | (static_cast<std::size_t>(at[3]) << 8) |
               (static_cast<std::size_t>(at[4]) << 16) | (static_cast<std::size_t>(at[5]) << 24);
    }
    if (length < HEADER || length > left) {
      whole = false;
      length = 0;
    }
    // An empty blob is "not given"; one byte that is no BMP decodes black.
    static const std::uint8_t NO_PAGE[1] = {0};
    res::providePage(id, length > 0 ? res::Blob{at, length} : res::Blob{NO_PAGE, 1});
    at += length;
    left -= length;
  }
  if (!whole) platform::log("the late pages came damaged; what is missing is drawn black");
  if (web::page.resumeWhenPagesCome) {
    web::page.resumeWhenPagesCome = false;
    web::startOwnedRun();
  }
}

}  // extern "C"
