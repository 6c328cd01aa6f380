#include "backends/sdl/sdl_replay.hpp"

#include <SDL.h>

#include <csignal>
#include <cstdint>
#include <cstdio>

#include "app/app.hpp"
#include "game/game_record.hpp"
#include "platform/log.hpp"
#include "platform/profile_file.hpp"
#include "replay/recorder.hpp"
#include "replay/replay_profile.hpp"
#include "replay/replayer.hpp"

namespace korvanix::sdl {

namespace {

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void noteStopSignal(int signal) {
  stopSignal = signal;
}

// Turns SIGINT and SIGTERM into a request to stop between two passes, for as
// long as it lives; SDL's own handlers come back afterwards.
class StopSignals {
 public:
  StopSignals() {
    stopSignal = 0;
    struct sigaction action {};
    action.sa_handler = noteStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &savedInterrupt_);
    sigaction(SIGTERM, &action, &savedTerminate_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &savedInterrupt_, nullptr);
    sigaction(SIGTERM, &savedTerminate_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  int caught() const { return stopSignal; }

 private:
  struct sigaction savedInterrupt_ {};
  struct sigaction savedTerminate_ {};
};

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

int recordInWindow(platform::Platform& machine, const std::string& path,
                   const std::string& savesRefused) {
  std::string error;
  // Asked now, not after an hour of play.
  if (!platform::checkReplaceable(path, error)) {
    platform::log("cannot record the replay: %s", platform::printable(error).c_str());
    return 1;
  }
  replay::RecordingPlatform recorder(machine);
  platform::setSystem(&recorder);
  app::staticInit(recorder.defaultProfilePath());
  if (!savesRefused.empty()) app::record().refuseSaves(savesRefused);
  int caught = 0;
  {
    const StopSignals signals;
    app::appStartup();
    while (signals.caught() == 0 && app::framePass()) {
    }
    caught = signals.caught();
  }
  app::appShutdown();
  const std::string& text = recorder.finish(caught == 0);
  platform::setSystem(nullptr);
  if (!platform::replaceProfileText(path, text, error)) {
    platform::log("the replay was not saved: %s", error.c_str());
    return 1;
  }
  return caught != 0 ? 128 + caught : static_cast<int>(app::app.exitCode);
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
