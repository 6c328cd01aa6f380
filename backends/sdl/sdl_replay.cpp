#include "backends/sdl/sdl_replay.hpp"

#include <SDL.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>

#include "app/app.hpp"
#include "backends/headless/kept_play.hpp"
#include "backends/headless/kept_plays.hpp"
#include "backends/sdl/replay_strip.hpp"
#include "backends/sdl/sdl_platform.hpp"
#include "platform/log.hpp"
#include "platform/profile_file.hpp"
#include "replay/play_list.hpp"
#include "replay/recorder.hpp"
#include "replay/replay_profile.hpp"
#include "replay/replay_session.hpp"
#include "replay/replayer.hpp"
#include "replay/resume.hpp"

namespace korvanix::sdl {

int playInWindow(SdlPlatform& machine, const std::string& keptPath, const std::string& recordPath,
                 const std::string& savesRefused) {
  std::string error;
  // Asked now, not after an hour of play.
  if (!recordPath.empty() && !platform::checkReplaceable(recordPath, error)) {
    platform::log("cannot record the replay: %s", platform::printable(error).c_str());
    return 1;
  }
  machine.holdCloses();
  machine.closeOnStopSignals();
  replay::RecordedRun run(machine);
  std::optional<headless::KeptPlay> kept;
  const std::string profilePath = machine.defaultProfilePath();
  // A copy that may not save never keeps a play either: the other copy owns it.
  if (savesRefused.empty() && !keptPath.empty()) {
    kept.emplace(keptPath, run);
    std::string refused;
    kept->startRun(profilePath, refused);
    if (!refused.empty()) {
      machine.tell("Korvanix - play not resumed", refused + "\n\nThe game starts at the title.");
    }
  } else {
    run.start(profilePath);
  }
  if (!savesRefused.empty()) app::record().refuseSaves(savesRefused);
  const std::int64_t startedAt = static_cast<std::int64_t>(std::time(nullptr));
  const std::uint32_t startMs = machine.tickMs();
  replay::PlayWatch watch;
  for (;;) {
    // Between two passes: the kept play ends with the last whole pass, and
    // the pass that takes the close comes after it.
    if (machine.closeRequested()) {
      if (kept) kept->keepNow();
      machine.closeNow();
    }
    watch.before();
    if (!app::framePass()) break;
    watch.after();
    if (kept) kept->afterPass(run.hand().tickMs());
  }
  app::appShutdown();
  const int status = static_cast<int>(app::app.exitCode);
  const std::string& replayText = run.recorder().finish(true);
  // Every run that played is kept among the plays, asked for or not; a copy
  // that may not save leaves them to the copy that owns the standing.
  const std::string plays = headless::playsFolder();
  if (watch.played && savesRefused.empty() && !plays.empty()) {
    headless::PlayAbout about;
    about.name = headless::newPlayName(plays, startedAt);
    about.date = replay::playDate(startedAt);
    about.lengthMs = machine.tickMs() - startMs;
    about.score = watch.score;
    about.ending = replay::endingWords(watch.ending());
    if (!headless::keepPlay(plays, replayText, about, error)) {
      platform::log("the play was not kept among the plays: %s",
                    platform::printable(error).c_str());
    }
  }
  if (recordPath.empty()) return status;
  if (!platform::replaceProfileText(recordPath, replayText, error)) {
    platform::log("the replay was not saved: %s", error.c_str());
    return 1;
  }
  return status;
}

namespace {

// What the watcher's keys and clicks do; everything they touch is the
// session's, so the window only maps input and draws the strip.
struct Theatre {
  SdlPlatform& machine;
  replay::ReplaySession& session;
  bool leave = false;
};

bool watcherInput(void* context, const SDL_Event& event) {
  auto& theatre = *static_cast<Theatre*>(context);
  replay::ReplaySession& session = theatre.session;
  switch (event.type) {
    case SDL_KEYDOWN: {
      const SDL_Keycode key = event.key.keysym.sym;
      const Uint16 mod = event.key.keysym.mod;
      const bool shift = (mod & KMOD_SHIFT) != 0;
      const bool ctrl = (mod & KMOD_CTRL) != 0;
      // Held, the seeking and stepping keys repeat; the rest act once.
      if (event.key.repeat != 0 && key != SDLK_LEFT && key != SDLK_RIGHT && key != SDLK_PERIOD &&
          key != SDLK_COMMA) {
        return true;
      }
      switch (key) {
        case SDLK_SPACE:
          session.togglePause();
          break;
        case SDLK_LEFTBRACKET:
          session.slower();
          break;
        case SDLK_RIGHTBRACKET:
          session.faster();
          break;
        case SDLK_PERIOD:
          session.stepForward();
          break;
        case SDLK_COMMA:
          session.stepBack();
          break;
        case SDLK_LEFT:
          if (ctrl) {
            session.previousEvent();
          } else {
            session.seekBy(shift ? -30000 : -5000);
          }
          break;
        case SDLK_RIGHT:
          if (ctrl) {
            session.nextEvent();
          } else {
            session.seekBy(shift ? 30000 : 5000);
          }
          break;
        case SDLK_HOME:
          session.seekToStart();
          break;
        case SDLK_END:
          session.seekToEnd();
          break;
        case SDLK_ESCAPE:
          theatre.leave = true;
          break;
        default:
          // The window's own keys (fullscreen, a screenshot, the volume) go
          // on; the board's taps they make are never taken by a replay.
          return false;
      }
      return true;
    }
    case SDL_MOUSEBUTTONDOWN: {
      ScreenPoint point;
      if (event.button.button == SDL_BUTTON_LEFT &&
          theatre.machine.stripPoint(event.button.x, event.button.y, point)) {
        session.seekToTime(stripTimeAt(point.x, session.lengthMs()));
      }
      return true;
    }
    case SDL_FINGERDOWN:
      return true;
    default:
      return false;  // the window's own: closes, exposes, resizes
  }
}

StripView stripOf(const replay::ReplaySession& session) {
  StripView view;
  view.timeMs = session.timeMs();
  view.lengthMs = session.lengthMs();
  view.speed = session.speedText();
  view.paused = session.paused();
  for (const replay::Event& event : session.events()) {
    const std::uint32_t at = session.timeAt(event.pass);
    if (view.marksMs.empty() || view.marksMs.back() != at) view.marksMs.push_back(at);
  }
  return view;
}

}  // namespace

int watchInWindow(SdlPlatform& machine, const std::string& path) {
  const std::string name = platform::printable(path);
  replay::Replay recording;
  std::string report;
  if (const int status = replay::loadAndReport(path, recording, report); status != 0) {
    platform::log("%s", report.c_str());
    return status;
  }
  replay::ReplayProfile profile;
  std::string error;
  if (!profile.prepare(recording, {}, error)) {
    platform::log("%s: cannot lay down the recorded profile: %s", name.c_str(), error.c_str());
    return 1;
  }
  replay::ReplaySession session(recording, profile.path(), &machine);
  session.player().leaveInputToWatcher();
  if (!machine.showStrip(STRIP_HEIGHT, error)) {
    platform::log("%s: cannot be watched: %s", name.c_str(), error.c_str());
    return 1;
  }
  if (!session.start(error)) {
    platform::log("%s: cannot be watched: %s", name.c_str(), error.c_str());
    session.player().finish();
    return 1;
  }
  Theatre theatre{machine, session};
  machine.hookEvents(&watcherInput, &theatre);
  std::array<std::uint16_t, STRIP_WIDTH * STRIP_HEIGHT> strip{};
  StripView view = stripOf(session);
  bool ended = false;
  while (!theatre.leave && !ended) {
    // A stop signal asks again at every pump: the first close is the answer.
    platform::Message message;
    while (!theatre.leave && machine.pollMessage(message)) {
      if (message.kind == platform::MessageKind::Close) theatre.leave = true;
    }
    if (theatre.leave) break;
    const std::uint64_t before = session.pass();
    session.advance(machine.tickMs());
    // Played to its end, not sought there: the watching is over.
    ended = session.atEnd() && (session.pass() != before || session.lastPass() == 0);
    view.timeMs = session.timeMs();
    view.speed = session.speedText();
    view.paused = session.paused();
    drawStrip(view, strip.data());
    machine.presentWithStrip(strip.data());
  }
  machine.hookEvents(nullptr, nullptr);
  const std::uint64_t at = session.pass();
  if (!ended) {
    session.player().finish();
    std::printf("korvanix: %s: stopped at pass %llu of %llu\n", name.c_str(),
                static_cast<unsigned long long>(at),
                static_cast<unsigned long long>(recording.ending.passes));
    return 0;
  }
  const replay::Verdict verdict = session.finish();
  if (!verdict.matched) {
    platform::log("%s: parts from the recording %s", name.c_str(), verdict.parting().c_str());
    return 3;
  }
  std::printf("korvanix: %s: watched to the end, %llu passes, as recorded\n", name.c_str(),
              static_cast<unsigned long long>(recording.ending.passes));
  return 0;
}

}  // namespace korvanix::sdl
