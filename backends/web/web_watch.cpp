// Watching a replay in the page: the file chosen to watch takes the page's
// next load instead of a play, on the session every backend shares; its
// keys and buttons (theatre.js) ask for the shared controls
// (replay/theatre_controls.hpp), and act between two frames.
#include <emscripten.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/state_dump.hpp"
#include "backends/web/web_game.hpp"
#include "replay/replay_file.hpp"
#include "replay/replay_profile.hpp"
#include "replay/replay_session.hpp"
#include "replay/theatre_controls.hpp"
#include "res/resources.hpp"

// The replay the page was reloaded to watch is taken in two steps, so the
// next load plays again: its length in bytes (-1: none), then its bytes
// into the game's own buffer.
EM_JS(int, korvanix_js_watch_length, (), {
  if (Module.korvanixReloading) return -1;
  var text = null;
  try {
    text = sessionStorage.getItem('korvanix-watch');
    sessionStorage.removeItem('korvanix-watch');
  } catch (error) {
    return -1;
  }
  if (text == null) return -1;
  // Let go already: should reading it take the game down, the reload plays.
  Module.korvanixWatchLoad = true;
  Module.korvanixChosen = text;
  return lengthBytesUTF8(text);
});
EM_JS(void, korvanix_js_watch_copy, (char* into, int size), {
  if (size > 0) stringToUTF8(Module.korvanixChosen, into, size);
  // Kept for saving it as a video.
  if (size > 0) Module.korvanixWatchedText = Module.korvanixChosen;
  delete Module.korvanixChosen;
});

// Tells the page how watching goes: 'watching', then 'matched', 'parted' or
// 'refused', with a line for the player.
EM_JS(void, korvanix_js_watch_news, (const char* state, const char* line), {
  if (Module.korvanixWatchNews) Module.korvanixWatchNews(UTF8ToString(state), UTF8ToString(line));
});

namespace korvanix::web {

namespace {

// A JSON string of UTF-8 text, its bytes as they are: the button faces are
// symbols the page shows as they stand.
void appendJsonText(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

// An hour of play takes under 100 KB; a much larger text is no replay of
// ours and would not fit the page's fixed heap beside its parsed records.
constexpr int LARGEST_WATCH_BYTES = 4 << 20;

}  // namespace

// Watching a replay: the recording, its profile folder and the session
// that paces, seeks and reads its events.
struct Watch {
  replay::Replay recording;
  replay::ReplayProfile profile;
  std::unique_ptr<replay::ReplaySession> session;
  bool over = false;
};
Watch* watch = nullptr;

namespace {

void endWatch() {
  emscripten_cancel_main_loop();
  page.loopRunning = false;
  watch->over = true;
  const replay::Verdict verdict = watch->session->finish();
  if (verdict.matched) {
    korvanix_js_watch_news("matched", "The replay ended as recorded. Tap to play.");
  } else {
    const std::string line = "This replay parts from its recording " + verdict.parting() + ".";
    korvanix_js_watch_news("parted", line.c_str());
  }
}

std::uint32_t realMs() {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(emscripten_get_now()));
}

// The passes due at the chosen speed; the theatre's keys and buttons act
// between two frames.
void watchPass() {
  // Taps and board keys the page queued are the watcher's, not the replay's.
  platform::Message ignored;
  while (page.machine->pollMessage(ignored)) {
  }
  if (!res::latePagesIn()) {
    fetchLatePages();
    return;
  }
  replay::ReplaySession& session = *watch->session;
  const std::uint64_t before = session.pass();
  session.advance(realMs());
  // Played to its end, not sought there: the watching is over.
  if (session.atEnd() && (session.pass() != before || session.lastPass() == 0)) endWatch();
}

// Starts watching `text` instead of a play; false when it is no replay,
// with the reason told to the player.
bool startWatch(const std::string& text) {
  auto next = std::make_unique<Watch>();
  replay::ReplayError damage;
  std::string refusal;
  if (!replay::parseReplay(text, next->recording, damage)) {
    refusal = "This is no replay to watch (line " + std::to_string(damage.line) +
              "): " + damage.message + ".";
  } else if (const std::uint64_t passes = next->recording.ending.passes;
             passes > MOST_PASSES_WATCHED) {
    refusal = "This replay is too long to watch here (some " +
              std::to_string(passes / (60 * 60 * 60)) +
              " hours of play): the program can, korvanix --replay FILE.";
  } else if (std::string error; !next->profile.prepare(next->recording, {}, error)) {
    refusal = "The replay's profile cannot be laid down: " + error + ".";
  } else {
    next->session = std::make_unique<replay::ReplaySession>(next->recording, next->profile.path(),
                                                            page.machine);
    next->session->player().leaveInputToWatcher();
    if (!next->session->start(error)) {
      next->session->player().finish();
      refusal = "This replay cannot be watched: " + error + ".";
    }
  }
  if (!refusal.empty()) {
    korvanix_js_watch_news("refused", refusal.c_str());
    return false;
  }
  watch = next.release();
  korvanix_js_watch_news("watching", "Watching a replay: Esc or the cross leaves it.");
  return true;
}

}  // namespace

bool watchChosenReplay() {
  if (const int length = korvanix_js_watch_length(); length > LARGEST_WATCH_BYTES) {
    korvanix_js_watch_copy(nullptr, 0);  // let it go unread
    korvanix_js_watch_news("refused", "This file is too large to be a replay.");
  } else if (length >= 0) {
    // One byte more for the terminator the copy writes.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    korvanix_js_watch_copy(text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    if (startWatch(text)) {
      emscripten_set_main_loop(watchPass, 0, false);
      page.loopRunning = true;
      if (page.machine->hidden()) emscripten_pause_main_loop();
      return true;
    }
  }
  return false;
}

bool watching() {
  return watch != nullptr;
}

void watchShownAgain() {
  if (watch != nullptr && !watch->over) watch->session->setPaused(watch->session->paused());
}

std::string watchedDump(const std::string& extra) {
  const replay::Replayer& player = watch->session->player();
  return app::stateDump(player.lastTick(), player.soundPlaying(),
                        extra + ",\"watching\":" + (watch->over ? "false" : "true"));
}

}  // namespace korvanix::web

extern "C" {

// Where the watched replay stands, for the theatre's timeline: "null" when
// no replay is watched.
EMSCRIPTEN_KEEPALIVE const char* korvanix_theatre() {
  static std::string out;
  if (korvanix::web::watch == nullptr) return "null";
  const korvanix::replay::ReplaySession& session = *korvanix::web::watch->session;
  out = "{\"pass\":" + std::to_string(session.pass()) +
        ",\"lastPass\":" + std::to_string(session.lastPass()) +
        ",\"timeMs\":" + std::to_string(session.timeMs()) +
        ",\"lengthMs\":" + std::to_string(session.lengthMs()) + ",\"speed\":\"" +
        session.speedText() + "\",\"paused\":" + (session.paused() ? "true" : "false") +
        ",\"over\":" + (korvanix::web::watch->over ? "true" : "false") + "}";
  return out.c_str();
}

// The watched replay's events, [pass, time in ms, name] each, in order.
EMSCRIPTEN_KEEPALIVE const char* korvanix_theatre_events() {
  static std::string out;
  out = "[";
  if (const auto* watch = korvanix::web::watch; watch != nullptr) {
    for (const korvanix::replay::Event& event : watch->session->events()) {
      if (out.size() > 1) out += ',';
      out += "[" + std::to_string(event.pass) + "," +
             std::to_string(watch->session->timeAt(event.pass)) + ",\"";
      out += korvanix::replay::eventName(event.kind);
      out += "\"]";
    }
  }
  out += "]";
  return out.c_str();
}

// One of the theatre's controls (replay/theatre_controls.hpp, numbered as
// the table korvanix_theatre_keys() hands the page numbers them); `value`
// is the milliseconds or the pass of a seek.
EMSCRIPTEN_KEEPALIVE void korvanix_theatre_do(int control, double value) {
  using namespace korvanix;
  if (web::watch == nullptr || web::watch->over) return;
  if (control < 0 || control >= static_cast<int>(replay::TheatreControl::Leave)) return;
  // The page may hand anything, NaN too: held within what a cast may take,
  // past either end being the end.
  const bool inRange = value >= -4e9 && value <= 4e9;
  const double bounded = inRange ? value : value > 0 ? 4e9 : value < 0 ? -4e9 : 0;
  replay::applyTheatreControl(*web::watch->session, static_cast<replay::TheatreControl>(control),
                              static_cast<std::int64_t>(bounded));
}

// The theatre's controls as the page builds its keys and buttons from them:
// {"keys":[{control, value, key, shift, ctrl, repeats, face, says}...],
//  "legend":[[keys, what]...], "line": the legend in one line, and the
//  numbers of the controls the page itself needs: leave, toTime, pause}.
EMSCRIPTEN_KEEPALIVE const char* korvanix_theatre_keys() {
  using namespace korvanix;
  static std::string out;
  if (!out.empty()) return out.c_str();
  out = "{\"keys\":[";
  for (const replay::TheatreKey& entry : replay::THEATRE_KEYS) {
    if (out.back() != '[') out += ',';
    out += "{\"control\":" + std::to_string(static_cast<int>(entry.control)) +
           ",\"value\":" + std::to_string(entry.value) + ",\"key\":";
    web::appendJsonText(out, entry.key);
    out += ",\"shift\":";
    out += entry.shift ? "true" : "false";
    out += ",\"ctrl\":";
    out += entry.ctrl ? "true" : "false";
    out += ",\"repeats\":";
    out += entry.repeats ? "true" : "false";
    out += ",\"face\":";
    web::appendJsonText(out, entry.face);
    out += ",\"says\":";
    web::appendJsonText(out, entry.says);
    out += '}';
  }
  out += "],\"legend\":[";
  for (const replay::TheatreLegendLine& line : replay::THEATRE_LEGEND) {
    if (out.back() != '[') out += ',';
    out += '[';
    web::appendJsonText(out, line.keys);
    out += ',';
    web::appendJsonText(out, line.what);
    out += ']';
  }
  out += "],\"line\":";
  web::appendJsonText(out, replay::THEATRE_KEYS_LINE);
  out += ",\"leave\":" + std::to_string(static_cast<int>(replay::TheatreControl::Leave)) +
         ",\"toTime\":" + std::to_string(static_cast<int>(replay::TheatreControl::ToTime)) +
         ",\"pause\":" + std::to_string(static_cast<int>(replay::TheatreControl::PauseOrGoOn)) +
         "}";
  return out.c_str();
}

}  // extern "C"
