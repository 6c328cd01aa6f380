// The page's entry: the profile folder is read back from the browser's
// storage first, then the game starts and the browser runs one pass of the
// frame loop per animation frame. Every play is recorded as it goes, so the
// player can save it as a replay, and kept whenever the page may be lost, so
// the next load goes on with it; each run that plays is kept among the
// plays, as the window keeps them. A replay chosen to watch takes the page's
// next load instead of a play, on the shared session (theatre.js draws its
// controls and timeline).
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "app/state_dump.hpp"
#include "backends/shared/kept_play.hpp"
#include "backends/shared/kept_plays.hpp"
#include "backends/web/web_platform.hpp"
#include "game/game_record.hpp"
#include "platform/log.hpp"
#include "platform/profile_file.hpp"
#include "replay/play_list.hpp"
#include "replay/recorder.hpp"
#include "replay/replay_file.hpp"
#include "replay/replay_profile.hpp"
#include "replay/replay_session.hpp"
#include "replay/resume.hpp"
#include "res/layout.hpp"
#include "res/resources.hpp"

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

// Tells the game when the page is hidden or shown again.
EM_JS(void, korvanix_js_watch_visibility, (), {
  document.addEventListener(
      'visibilitychange', function() { Module._korvanix_visibility(document.hidden ? 1 : 0); });
});

namespace {

korvanix::web::WebPlatform* machine = nullptr;
korvanix::replay::RecordedRun* run = nullptr;
korvanix::shared::KeptPlay* kept = nullptr;
std::uint64_t keptChanges = 0;  // what of the kept play is in the page's storage
std::string finishedReplay;     // the whole replay, once the play has ended
bool loopRunning = false;
// False once another tab has taken the game over: nothing more is kept.
bool ownsStanding = true;

// Every run that plays is kept among the plays, asked for or not: as the
// window keeps them, one entry for the run (resumed ones too), written
// again each time one of its plays ends and whenever the page may be lost.
korvanix::replay::PlayWatch playWatch;

// Watching a replay: the recording, its profile folder and the session
// that paces, seeks and reads its events.
struct Watch {
  korvanix::replay::Replay recording;
  korvanix::replay::ReplayProfile profile;
  std::unique_ptr<korvanix::replay::ReplaySession> session;
  bool over = false;
};
Watch* watch = nullptr;
// The tab holds the standing and a kept play waits for the late pages.
bool resumeWhenPagesCome = false;

// An hour of play takes under 100 KB; a much larger text is no replay of
// ours and would not fit the page's fixed heap beside its parsed records.
constexpr int LARGEST_WATCH_BYTES = 4 << 20;

// Until the late pages are in, a pass that could leave the title waits: the
// player's tap or key stays queued and is taken once they have come.
bool waitingForPages() {
  using namespace korvanix;
  if (res::latePagesIn()) {
    machine->holdClock(false);
    return false;
  }
  if (machine->queuedMessages() == 0 && app::app.screenState == app::SCREEN_TITLE) return false;
  // Fetched at the first frame; this only matters should nothing be drawn first.
  korvanix_js_fetch_late_pages();
  // The rules see no time go by while the pages come: a resumed play goes
  // on from the moment it was kept.
  machine->holdClock(true);
  return true;
}

// What was done to the kept play goes on to the browser's storage.
void storeKeptPlay() {
  if (kept == nullptr || kept->changes() == keptChanges) return;
  keptChanges = kept->changes();
  machine->storeFolder();
}

void onePass();

void beginPlays() {
  playWatch = {};
}

// The run so far kept among the plays, and on to the browser's storage.
void keepAmongPlays(const std::string& replayText, std::uint64_t lengthMs) {
  using namespace korvanix;
  if (!ownsStanding || !playWatch.played) return;
  std::string error;
  if (!shared::keepRun(web::WEB_PLAYS, run->recorder(), replayText, lengthMs, playWatch.score,
                       playWatch.ending(), error)) {
    platform::log("the play was not kept among the plays: %s", error.c_str());
  }
  machine->storeFolder();
}

// The run so far, as a page that may be lost keeps it.
void keepSnapshotAmongPlays() {
  std::uint64_t lengthMs = 0;
  const std::string text = run->recorder().snapshot(&lengthMs);
  keepAmongPlays(text, lengthMs);
}

// The run from the title, on the standing as it was last saved.
void startRun() {
  finishedReplay.clear();
  machine->switchOn();
  run->start(machine->defaultProfilePath());
  beginPlays();
  // 0 frames per second: one pass per animation frame of the browser (or
  // of a 60-a-second timer while the screen stands still: main_loop.js).
  emscripten_set_main_loop(onePass, 0, false);
  loopRunning = true;
  if (machine->hidden()) emscripten_pause_main_loop();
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
  using namespace korvanix;
  if (waitingForPages()) return;
  playWatch.before();
  if (app::framePass()) {
    playWatch.after();
    if (playWatch.playEnded) keepSnapshotAmongPlays();
    // Only every half minute of play is the recording written out.
    if (kept != nullptr && ownsStanding) {
      kept->afterPass(machine->peekTickMs() + run->hand().clockShift());
      storeKeptPlay();
    }
    return;
  }
  // The player quit from the title: the run ends and the screen goes dark,
  // as the handheld switched off; the page stays.
  app::appShutdown();
  finishedReplay = run->recorder().finish(true);
  keepAmongPlays(finishedReplay, run->recorder().lengthMs());
  emscripten_cancel_main_loop();
  loopRunning = false;
  machine->switchOff(switchOn);
  EM_ASM({
    if (Module.korvanixEnded) Module.korvanixEnded();
  });
}

// The page may be lost now (hidden, frozen, left): the play in progress is
// kept, and everything goes on to the browser's storage at once.
void keepNow() {
  if (kept == nullptr || !ownsStanding || !loopRunning) return;
  kept->keepNow();
  keptChanges = kept->changes();
  // Listed as the window lists a play closed on its board.
  if (korvanix::replay::playInProgress()) keepSnapshotAmongPlays();
  machine->storeFolder();
}

void endWatch() {
  using namespace korvanix;
  emscripten_cancel_main_loop();
  loopRunning = false;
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
  using namespace korvanix;
  // Taps and board keys the page queued are the watcher's, not the replay's.
  platform::Message ignored;
  while (machine->pollMessage(ignored)) {
  }
  if (!res::latePagesIn()) {
    korvanix_js_fetch_late_pages();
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
  using namespace korvanix;
  auto next = std::make_unique<Watch>();
  replay::ReplayError damage;
  std::string refusal;
  if (!replay::parseReplay(text, next->recording, damage)) {
    refusal = "This is no replay to watch (line " + std::to_string(damage.line) +
              "): " + damage.message + ".";
  } else if (const std::uint64_t passes = next->recording.ending.passes;
             passes > web::MOST_PASSES_WATCHED) {
    refusal = "This replay is too long to watch here (some " +
              std::to_string(passes / (60 * 60 * 60)) +
              " hours of play): the program can, korvanix --replay FILE.";
  } else if (std::string error; !next->profile.prepare(next->recording, {}, error)) {
    refusal = "The replay's profile cannot be laid down: " + error + ".";
  } else {
    next->session =
        std::make_unique<replay::ReplaySession>(next->recording, next->profile.path(), machine);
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

// The profile file as it stands, for the page's debug hook.
std::string profileText(const std::string& path) {
  std::string text;
  korvanix::platform::readProfileText(path, text);
  return text;
}

// The run of the tab that holds the standing: the kept play brought back,
// or the title.
void startOwnedRun() {
  static korvanix::shared::KeptPlay keeper(korvanix::web::WEB_KEPT_PLAY, *run);
  // The page's load waits while a play comes back: beyond some hours of
  // play it is set aside instead of holding the page.
  keeper.bringBackAtMost(korvanix::web::MOST_PASSES_BROUGHT_BACK);
  kept = &keeper;
  std::string refused;
  const double before = emscripten_get_now();
  if (keeper.startRun(machine->defaultProfilePath(), refused)) {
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
  loopRunning = true;
  if (machine->hidden()) emscripten_pause_main_loop();
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void korvanix_start() {
  static bool started = false;
  if (started) return;
  started = true;
  korvanix_js_install_hooks();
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
      loopRunning = true;
      if (machine->hidden()) emscripten_pause_main_loop();
      return;
    }
  }
  static korvanix::replay::RecordedRun recorded(*machine);
  run = &recorded;
  // A tab that does not hold the standing (another plays it) keeps nothing.
  if (korvanix_js_holds_standing() == 0) {
    ownsStanding = false;
    startRun();
    return;
  }
  // A kept play is brought back onto the board, which must be drawn as it
  // was kept: it waits for the pages that come after the title's.
  if (!korvanix::res::latePagesIn() && access(korvanix::web::WEB_KEPT_PLAY, F_OK) == 0) {
    resumeWhenPagesCome = true;
    korvanix_js_fetch_late_pages();
    return;
  }
  startOwnedRun();
}

// The page may be lost (frozen, left): keep the play in progress.
EMSCRIPTEN_KEEPALIVE void korvanix_keep() {
  keepNow();
}

// Another tab takes the game over: the play is kept here first, then this
// tab stops, dark, and writes nothing more.
EMSCRIPTEN_KEEPALIVE void korvanix_let_go() {
  if (run == nullptr || !ownsStanding) return;
  keepNow();
  ownsStanding = false;
  if (loopRunning) emscripten_cancel_main_loop();
  loopRunning = false;
  machine->switchOff([] {});
}

// A hidden page sleeps as the handheld did when switched off: no pass runs,
// nothing is drawn, and its clock stands still until it is shown again.
EMSCRIPTEN_KEEPALIVE void korvanix_visibility(int hidden) {
  machine->setHidden(hidden != 0);
  // Watching goes on from where it stopped, not racing to catch up.
  if (watch != nullptr && !watch->over) watch->session->setPaused(watch->session->paused());
  if (!loopRunning) return;
  if (hidden != 0) {
    emscripten_pause_main_loop();
    // A phone may end a hidden tab with no word more.
    if (watch == nullptr) keepNow();
  } else {
    emscripten_resume_main_loop();
  }
}

EMSCRIPTEN_KEEPALIVE void korvanix_late_pages_fetch() {
  korvanix_js_fetch_late_pages();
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
  if (resumeWhenPagesCome) {
    resumeWhenPagesCome = false;
    startOwnedRun();
  }
}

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

// Where the watched replay stands, for the theatre's timeline: "null" when
// no replay is watched.
EMSCRIPTEN_KEEPALIVE const char* korvanix_theatre() {
  static std::string out;
  if (watch == nullptr) return "null";
  const korvanix::replay::ReplaySession& session = *watch->session;
  out = "{\"pass\":" + std::to_string(session.pass()) +
        ",\"lastPass\":" + std::to_string(session.lastPass()) +
        ",\"timeMs\":" + std::to_string(session.timeMs()) +
        ",\"lengthMs\":" + std::to_string(session.lengthMs()) + ",\"speed\":\"" +
        session.speedText() + "\",\"paused\":" + (session.paused() ? "true" : "false") +
        ",\"over\":" + (watch->over ? "true" : "false") + "}";
  return out.c_str();
}

// The watched replay's events, [pass, time in ms, name] each, in order.
EMSCRIPTEN_KEEPALIVE const char* korvanix_theatre_events() {
  static std::string out;
  out = "[";
  if (watch != nullptr) {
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

// One of the theatre's controls, numbered as theatre.js numbers them;
// `value` is the milliseconds or the pass of a seek.
EMSCRIPTEN_KEEPALIVE void korvanix_theatre_do(int control, double value) {
  if (watch == nullptr || watch->over) return;
  korvanix::replay::ReplaySession& session = *watch->session;
  // The page may hand anything, NaN too: held within what a cast may take,
  // past either end being the end.
  const bool inRange = value >= -4e9 && value <= 4e9;
  const double bounded = inRange ? value : value > 0 ? 4e9 : value < 0 ? -4e9 : 0;
  const double at = bounded < 0 ? 0 : bounded;
  switch (control) {
    case 0:
      session.togglePause();
      break;
    case 1:
      session.slower();
      break;
    case 2:
      session.faster();
      break;
    case 3:
      session.stepForward();
      break;
    case 4:
      session.stepBack();
      break;
    case 5:
      session.seekBy(static_cast<std::int64_t>(bounded));
      break;
    case 6:
      session.seekToStart();
      break;
    case 7:
      session.seekToEnd();
      break;
    case 8:
      session.previousEvent();
      break;
    case 9:
      session.nextEvent();
      break;
    case 10:
      session.seekToTime(static_cast<std::uint32_t>(at));
      break;
    case 11:
      session.seekToPass(static_cast<std::uint64_t>(at));
      break;
    default:
      break;
  }
}

EMSCRIPTEN_KEEPALIVE void korvanix_present_again() {
  machine->presentAgain();
}

EMSCRIPTEN_KEEPALIVE const char* korvanix_dump() {
  using namespace korvanix;
  static std::string out;
  // The page's own facts after the game's state.
  std::string extra = "\"framesPresented\":" + std::to_string(machine->framesPresented()) +
                      ",\"framesOffered\":" + std::to_string(machine->framesOffered()) +
                      ",\"stylusDowns\":" + std::to_string(machine->stylusDowns()) +
                      ",\"queuedMessages\":" + std::to_string(machine->queuedMessages()) +
                      ",\"profilePath\":";
  const std::string& path = app::record().profilePath();
  app::appendJsonString(extra, path);
  extra += ",\"profile\":";
  app::appendJsonString(extra, profileText(path));
  if (watch != nullptr) {
    extra += ",\"watching\":";
    extra += watch->over ? "false" : "true";
    const replay::Replayer& player = watch->session->player();
    out = app::stateDump(player.lastTick(), player.soundPlaying(), extra);
  } else {
    extra += ",\"switchedOff\":";
    extra += machine->switchedOff() ? "true" : "false";
    // The game's own clock (a resumed play's runs on from the kept one's),
    // read without counting as the game's reading.
    const std::uint32_t shift = run != nullptr ? run->hand().clockShift() : 0;
    out = app::stateDump(machine->peekTickMs() + shift, machine->soundWanted(), extra);
  }
  return out.c_str();
}

// The replay of the play so far, whole once the play has ended; empty while
// a replay is watched.
EMSCRIPTEN_KEEPALIVE const char* korvanix_replay_text() {
  static std::string out;
  if (!finishedReplay.empty()) return finishedReplay.c_str();
  out = run != nullptr ? run->recorder().snapshot() : std::string();
  return out.c_str();
}

}  // extern "C"

int main() {
  // The page's libc starts with every permission masked, which would make a
  // new profile unreadable to the next visit: begin with the usual mask.
  ::umask(022);
  static korvanix::web::WebPlatform web;
  machine = &web;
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
