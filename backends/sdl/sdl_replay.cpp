#include "backends/sdl/sdl_replay.hpp"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <optional>

#include "app/app.hpp"
#include "backends/headless/kept_play.hpp"
#include "backends/sdl/sdl_platform.hpp"
#include "game/game_record.hpp"
#include "platform/log.hpp"
#include "platform/profile_file.hpp"
#include "replay/recorder.hpp"
#include "replay/replay_profile.hpp"
#include "replay/replayer.hpp"
#include "replay/resume.hpp"

namespace korvanix::sdl {

namespace {

int SDLCALL stopOnInput(void* player, SDL_Event* event) {
  const bool key = event->type == SDL_KEYDOWN && event->key.repeat == 0;
  if (key || event->type == SDL_MOUSEBUTTONDOWN || event->type == SDL_FINGERDOWN ||
      event->type == SDL_QUIT) {
    static_cast<replay::Replayer*>(player)->requestStop();
  }
  return 1;
}

// A pass waits at most this long for its recorded time: a gap in the
// recording (a machine put to sleep) is skipped, not sat through.
constexpr std::uint32_t LONGEST_WAIT_MS = 2000;

}  // namespace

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
  for (;;) {
    // Between two passes: the kept play ends with the last whole pass, and
    // the pass that takes the close comes after it.
    if (machine.closeRequested()) {
      if (kept) kept->keepNow();
      machine.closeNow();
    }
    if (!app::framePass()) break;
    if (kept) kept->afterPass(run.hand().tickMs());
  }
  app::appShutdown();
  const int status = static_cast<int>(app::app.exitCode);
  if (recordPath.empty()) return status;
  if (!platform::replaceProfileText(recordPath, run.recorder().finish(true), error)) {
    platform::log("the replay was not saved: %s", error.c_str());
    return 1;
  }
  return status;
}

int watchInWindow(platform::Platform& machine, const std::string& path) {
  const std::string name = platform::printable(path);
  replay::Replay recording;
  replay::ReplayError damage;
  switch (replay::loadReplay(path, recording, damage)) {
    case replay::LoadResult::Loaded:
      break;
    case replay::LoadResult::Unreadable:
      platform::log("%s: %s", name.c_str(), damage.message.c_str());
      return 1;
    case replay::LoadResult::Damaged:
      platform::log("%s:%zu: %s", name.c_str(), damage.line, damage.message.c_str());
      return 2;
  }
  replay::ReplayProfile profile;
  std::string error;
  if (!profile.prepare(recording, {}, error)) {
    platform::log("%s: cannot lay down the recorded profile: %s", name.c_str(), error.c_str());
    return 1;
  }
  replay::Replayer player(recording, profile.path(), &machine);
  SDL_AddEventWatch(stopOnInput, &player);
  player.start();
  bool paced = false;
  std::uint32_t recordedBase = 0;
  std::uint32_t realBase = 0;
  std::uint32_t previous = 0;
  while (!player.stopRequested()) {
    std::uint32_t tick = 0;
    if (player.nextPassTick(tick)) {
      if (!paced || tick - previous > LONGEST_WAIT_MS) {
        paced = true;
        recordedBase = tick;
        realBase = SDL_GetTicks();
      }
      previous = tick;
      // Signed: a clock that went back in the recording waits for nothing.
      for (auto left =
               static_cast<std::int32_t>((tick - recordedBase) - (SDL_GetTicks() - realBase));
           left > 0 && !player.stopRequested();
           left = static_cast<std::int32_t>((tick - recordedBase) - (SDL_GetTicks() - realBase))) {
        SDL_Delay(static_cast<Uint32>(left > 10 ? 10 : left));
        SDL_PumpEvents();
      }
    }
    if (player.stopRequested() || !player.runPass()) break;
  }
  const bool stopped = player.stopRequested();
  const replay::Verdict verdict = player.finish();
  SDL_DelEventWatch(stopOnInput, &player);
  if (stopped) {
    std::printf("korvanix: %s: stopped at pass %llu of %llu\n", name.c_str(),
                static_cast<unsigned long long>(app::app.passes),
                static_cast<unsigned long long>(recording.ending.passes));
    return 0;
  }
  if (!verdict.matched) {
    platform::log("%s: parts from the recording %s", name.c_str(), verdict.parting().c_str());
    return 3;
  }
  std::printf("korvanix: %s: watched to the end, %llu passes, as recorded\n", name.c_str(),
              static_cast<unsigned long long>(recording.ending.passes));
  return 0;
}

}  // namespace korvanix::sdl
