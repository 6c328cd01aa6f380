// Every play kept, in the browser's storage by the window's own rules
// (backends/shared/kept_plays.*), and the list the page shows of them: each
// play read, saved or deleted through the game, which alone knows where its
// files lie.
#include <emscripten.h>

#include <string>

#include "app/state_dump.hpp"
#include "backends/shared/kept_plays.hpp"
#include "backends/web/web_game.hpp"
#include "platform/log.hpp"
#include "platform/profile_file.hpp"
#include "replay/play_list.hpp"
#include "replay/recorder.hpp"
#include "replay/replay_file.hpp"

namespace korvanix::web {

void beginPlays() {
  page.playWatch = {};
}

// The run so far kept among the plays, and on to the browser's storage.
void keepAmongPlays(const std::string& replayText, std::uint64_t lengthMs) {
  if (!page.ownsStanding || !page.playWatch.played) return;
  std::string error;
  if (!shared::keepRun(WEB_PLAYS, page.run->recorder(), replayText, lengthMs, page.playWatch.score,
                       page.playWatch.ending(), error)) {
    platform::log("the play was not kept among the plays: %s", error.c_str());
  }
  page.machine->storeFolder();
}

// The run so far, as a page that may be lost keeps it.
void keepSnapshotAmongPlays() {
  std::uint64_t lengthMs = 0;
  const std::string text = page.run->recorder().snapshot(&lengthMs);
  keepAmongPlays(text, lengthMs);
}

}  // namespace korvanix::web

extern "C" {

// The kept plays, newest first, as the page's list shows them.
EMSCRIPTEN_KEEPALIVE const char* korvanix_plays() {
  using namespace korvanix;
  static std::string out;
  out = "[";
  for (const replay::PlayAbout& play : shared::listPlays(web::WEB_PLAYS)) {
    if (out.size() > 1) out += ',';
    out += "{\"name\":";
    app::appendJsonString(out, play.name);
    out += ",\"date\":";
    app::appendJsonString(out, play.date);
    out += ",\"lengthMs\":" + std::to_string(play.lengthMs) +
           ",\"score\":" + std::to_string(play.score) + ",\"ending\":";
    app::appendJsonString(out, play.ending);
    out += ",\"damaged\":";
    out += play.damaged || play.foreign ? "true" : "false";
    out += ",\"damage\":";
    app::appendJsonString(out, play.damage);
    out += "}";
  }
  out += "]";
  return out.c_str();
}

// The keep rule, as the list's head tells it: {"last":20,"best":10}.
EMSCRIPTEN_KEEPALIVE const char* korvanix_plays_rule() {
  static const std::string out = "{\"last\":" + std::to_string(korvanix::replay::KEEP_LAST) +
                                 ",\"best\":" + std::to_string(korvanix::replay::KEEP_BEST) + "}";
  return out.c_str();
}

// Where the page writes the name of the play it asks about next (at most
// 255 bytes of UTF-8 and the terminator).
EMSCRIPTEN_KEEPALIVE char* korvanix_play_name() {
  static char name[256];
  return name;
}

// The replay of the kept play `name`, or "" when it cannot be read.
EMSCRIPTEN_KEEPALIVE const char* korvanix_play_text(const char* name) {
  using namespace korvanix;
  static std::string out;
  std::string error;
  if (platform::readPlayerFile(shared::playReplayPath(web::WEB_PLAYS, name), out, error,
                               replay::MAX_FILE_BYTES) != platform::ReadResult::Read) {
    out.clear();
  }
  return out.c_str();
}

// Deletes the kept play `name`, as the player asked; 1 when it is gone.
EMSCRIPTEN_KEEPALIVE int korvanix_delete_play(const char* name) {
  using namespace korvanix;
  std::string error;
  const bool gone = shared::deletePlay(web::WEB_PLAYS, name, error);
  if (!gone) platform::log("the play was not deleted: %s", error.c_str());
  web::page.machine->storeFolder();
  return gone ? 1 : 0;
}

}  // extern "C"
