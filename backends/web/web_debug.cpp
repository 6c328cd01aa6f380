// What the page's tests ask of the game: its state as the headless dump
// gives it, with the page's own facts after it, and the replay so far.
#include <emscripten.h>

#include <string>

#include "app/app.hpp"
#include "app/state_dump.hpp"
#include "backends/web/web_game.hpp"
#include "platform/profile_file.hpp"
#include "replay/recorder.hpp"

namespace korvanix::web {

namespace {

// The profile file as it stands, for the page's debug hook.
std::string profileText(const std::string& path) {
  std::string text;
  platform::readProfileText(path, text);
  return text;
}

}  // namespace

// Installs the debug hooks: Module.korvanixDump() gives the state as an
// object, Module.korvanixReplayText() the replay of the run so far.
EM_JS(void, korvanix_js_install_hooks, (), {
  Module.korvanixDump = function() {
    return JSON.parse(UTF8ToString(Module._korvanix_dump()));
  };
  Module.korvanixReplayText = function() {
    return UTF8ToString(Module._korvanix_replay_text());
  };
});

void installDebugHooks() {
  korvanix_js_install_hooks();
}

}  // namespace korvanix::web

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* korvanix_dump() {
  using namespace korvanix;
  using web::profileText;
  static std::string out;
  // The page's own facts after the game's state.
  std::string extra =
      "\"framesPresented\":" + std::to_string(web::page.machine->framesPresented()) +
      ",\"framesOffered\":" + std::to_string(web::page.machine->framesOffered()) +
      ",\"stylusDowns\":" + std::to_string(web::page.machine->stylusDowns()) +
      ",\"queuedMessages\":" + std::to_string(web::page.machine->queuedMessages()) +
      ",\"profilePath\":";
  const std::string& path = app::record().profilePath();
  app::appendJsonString(extra, path);
  extra += ",\"profile\":";
  app::appendJsonString(extra, profileText(path));
  if (web::watching()) {
    out = web::watchedDump(extra);
  } else {
    extra += ",\"switchedOff\":";
    extra += web::page.machine->switchedOff() ? "true" : "false";
    // The game's own clock (a resumed play's runs on from the kept one's),
    // read without counting as the game's reading.
    const std::uint32_t shift = web::page.run != nullptr ? web::page.run->hand().clockShift() : 0;
    out = app::stateDump(web::page.machine->peekTickMs() + shift, web::page.machine->soundWanted(),
                         extra);
  }
  return out.c_str();
}

// The replay of the play so far, whole once the play has ended; empty while
// a replay is watched.
EMSCRIPTEN_KEEPALIVE const char* korvanix_replay_text() {
  static std::string out;
  const korvanix::web::PageGame& page = korvanix::web::page;
  if (!page.finishedReplay.empty()) return page.finishedReplay.c_str();
  out = page.run != nullptr ? page.run->recorder().snapshot() : std::string();
  return out.c_str();
}

}  // extern "C"
