#include "backends/sdl/sdl_main.hpp"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "app/app.hpp"
#include "backends/sdl/desktop_module.hpp"
#include "backends/sdl/message_box.hpp"
#include "backends/sdl/sdl_platform.hpp"
#include "backends/sdl/sdl_replay.hpp"
#include "backends/shared/display_math.hpp"
#include "backends/shared/settings.hpp"
#include "backends/shared/window_run.hpp"
#include "game/game_record.hpp"
#include "platform/process.hpp"
#include "res/resources.hpp"

namespace korvanix::sdl {

namespace {

// The class name is the id the desktop knows the program by: it matches
// the launcher's StartupWMClass, so the window groups under its icon.
void nameTheApplication(const char* className) {
  SDL_SetHint(SDL_HINT_APP_NAME, className);
  ::setenv("SDL_VIDEO_X11_WMCLASS", className, 1);
  ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", className, 1);
}

// Whether SDL_VIDEODRIVER names `driver` among the ones to try.
bool videoDriverAskedFor(const char* driver) {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked == nullptr) return false;
  const std::string list = asked;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    if (SDL_strcasecmp(list.substr(start, end - start).c_str(), driver) == 0) return true;
    start = end + 1;
  }
  return false;
}

// SDL falls back to a driver that draws nowhere when no display answers; a
// game nobody can see would then run until killed.
constexpr int DISPLAY_ATTEMPTS = 4;
constexpr Uint32 DISPLAY_RETRY_MS = 150;

// Wayland's library says on standard error, at every try, that it has no
// runtime folder to look for a compositor in; without one, and without a
// socket handed down, there is no Wayland display to reach.
bool waylandReachable() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return std::getenv("WAYLAND_SOCKET") != nullptr || (runtime != nullptr && runtime[0] != '\0') ||
         (display != nullptr && display[0] == '/');
}

bool drawsNowhere(const char* driver) {
  if (driver == nullptr) return true;
  for (const char* invisible : {"offscreen", "dummy"}) {
    if (SDL_strcasecmp(driver, invisible) == 0 && !videoDriverAskedFor(invisible)) return true;
  }
  return false;
}

// The standing is open in another running copy: the player chooses.
shared::OtherCopy askAboutOtherCopy(const std::string& inUse) {
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, "Quit"},
      {0, 1, "Play without saving"},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "Take over"},
  };
  const std::string text = inUse +
                           ".\n\nThe game is open elsewhere on this standing. Take over: "
                           "the other window keeps its play and closes, and it goes on here. "
                           "Play without saving: nothing of this run is saved or kept.";
  int chosen = -1;
  switch (askInBox(SDL_MESSAGEBOX_WARNING, "Korvanix - open elsewhere", text, buttons,
                   static_cast<int>(std::size(buttons)), nullptr, chosen)) {
    case BoxAnswer::Chosen:
      break;
    case BoxAnswer::Stopped:
      return shared::OtherCopy::Quit;  // a stop signal is the box's cancel
    case BoxAnswer::Failed:
      return shared::OtherCopy::PlayWithoutSaving;
  }
  if (chosen == 0) return shared::OtherCopy::TakeOver;
  if (chosen == 1) return shared::OtherCopy::PlayWithoutSaving;
  return shared::OtherCopy::Quit;
}

}  // namespace

int runDesktop(const DesktopRequest& request) {
  nameTheApplication(res::stringResource(res::STRING_CLASS_NAME));
  // One tap is one stylus-down: no mouse echo of a finger, no finger echo of
  // the mouse.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");

  // Without a way to Wayland, the drivers that draw somewhere are X and
  // the console's; the player's own SDL_VIDEODRIVER still decides.
  if (std::getenv("SDL_VIDEODRIVER") == nullptr && !waylandReachable()) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
  }
  // A display server under heavy load now and then refuses a connection
  // that it takes a moment later: a few tries before giving up.
  for (int attempt = 1;; ++attempt) {
    std::string failure;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      failure = SDL_GetError();
    } else if (drawsNowhere(SDL_GetCurrentVideoDriver())) {
      const char* driver = SDL_GetCurrentVideoDriver();
      failure = std::string("none answered (SDL fell back to its ") +
                (driver != nullptr ? driver : "no") + " driver)";
      SDL_Quit();
    } else {
      break;
    }
    if (attempt == DISPLAY_ATTEMPTS) {
      std::fprintf(stderr, "korvanix: no display: %s\n", failure.c_str());
      return 1;
    }
    SDL_Delay(DISPLAY_RETRY_MS);
  }
  const std::string keptAt = settingsPath();
  const DesktopSettings kept = loadSettings(keptAt);
  int status = 1;
  {
    SdlPlatform machine(request.profilePath);
    // From the first box on: a signal ends the run by its close path,
    // whatever is on the screen.
    machine.closeOnStopSignals();
    const shared::WindowAsked asked{request.fullscreen, request.windowScale};
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 0, 0};
    const shared::WindowPlan plan = shared::planWindow(asked, kept, usable.w, usable.h);
    std::string error;
    if (!machine.open(res::stringResource(res::STRING_WINDOW_TITLE), plan.size, plan.fullscreen,
                      error)) {
      std::fprintf(stderr, "korvanix: no display: %s\n", error.c_str());
    } else {
      machine.openAudio();
      machine.setVolume(kept.volumePercent);
      const shared::WindowWays ways{
          &askAboutOtherCopy,
          // SIGTERM takes the other copy's close path, which keeps its play.
          &platform::askToClose,
          [&machine](const std::string& path) { return watchInWindow(machine, path); }};
      status = shared::playOrWatch(machine, request.recordPath, request.replayPath, ways);
      if (const auto next = shared::settingsAfterRun(asked, plan, kept, machine.windowSettings(),
                                                     !request.replayPath.empty())) {
        keepSettings(keptAt, *next);
      }
    }
  }
  SDL_Quit();
  return status;
}

}  // namespace korvanix::sdl

int korvanix_run_desktop(const KorvanixDesktopOptions* options) {
  korvanix::sdl::DesktopRequest request;
  if (options != nullptr) {
    request.profilePath = options->profilePath != nullptr ? options->profilePath : "";
    request.fullscreen = options->fullscreen;
    request.windowScale = options->windowScale;
    request.recordPath = options->recordPath != nullptr ? options->recordPath : "";
    request.replayPath = options->replayPath != nullptr ? options->replayPath : "";
  }
  return korvanix::sdl::runDesktop(request);
}
