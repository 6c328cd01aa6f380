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
#include "backends/shared/window_play.hpp"
#include "game/game_record.hpp"
#include "platform/log.hpp"
#include "platform/process.hpp"
#include "platform/profile_lock.hpp"
#include "platform/profile_path.hpp"
#include "platform/stop_signals.hpp"
#include "res/resources.hpp"

namespace korvanix::sdl {

using platform::catchStopSignals;
using platform::releaseStopSignals;
using platform::stopSignalNoted;

namespace {

// The class name is the id the desktop knows the program by: it matches
// the launcher's StartupWMClass, so the window groups under its icon.
void nameTheApplication(const char* className) {
  SDL_SetHint(SDL_HINT_APP_NAME, className);
  ::setenv("SDL_VIDEO_X11_WMCLASS", className, 1);
  ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", className, 1);
}

struct WindowPlan {
  WindowSize size{SCREEN_WIDTH * 2, SCREEN_HEIGHT * 2};
  bool fullscreen = false;
};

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

WindowPlan planWindow(const DesktopRequest& request, const DesktopSettings& kept) {
  WindowPlan plan;
  plan.fullscreen = request.fullscreen >= 0 ? request.fullscreen == 1 : kept.fullscreen;
  SDL_Rect usable{0, 0, 0, 0};
  const bool haveUsable = SDL_GetDisplayUsableBounds(0, &usable) == 0;
  if (request.windowScale > 0) {
    // A window taller than the desktop would put its title bar out of reach.
    const int scale =
        haveUsable ? fittingScale(request.windowScale, usable.w, usable.h) : request.windowScale;
    if (scale < request.windowScale) {
      std::fprintf(stderr, "korvanix: --window-scale %d does not fit this display: using %d\n",
                   request.windowScale, scale);
    }
    plan.size = {SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale};
  } else if (kept.windowWidth > 0 && kept.windowHeight > 0) {
    plan.size = {kept.windowWidth, kept.windowHeight};
    // A size kept from a larger desktop is brought back onto this one.
    if (haveUsable) {
      plan.size.width = std::max(SCREEN_WIDTH, std::min(plan.size.width, usable.w));
      plan.size.height = std::max(SCREEN_HEIGHT, std::min(plan.size.height, usable.h));
    }
  } else if (haveUsable) {
    plan.size = firstWindowSize(usable.w, usable.h);
  }
  return plan;
}

// What the next start comes back to: the window as the player left it, but
// an option given for this run alone is not remembered; only what the
// player changed from it in the window is.
DesktopSettings keptFromRun(const DesktopRequest& request, const WindowPlan& plan,
                            const DesktopSettings& kept, const DesktopSettings& now) {
  DesktopSettings next = now;
  if (request.windowScale > 0 && now.windowWidth == plan.size.width &&
      now.windowHeight == plan.size.height) {
    next.windowWidth = kept.windowWidth;
    next.windowHeight = kept.windowHeight;
  }
  if (request.fullscreen >= 0 && now.fullscreen == plan.fullscreen) {
    next.fullscreen = kept.fullscreen;
  }
  return next;
}

enum class OtherCopy : std::uint8_t { TakeOver, PlayWithoutSaving, Quit };

// The standing is open in another running copy: the player chooses.
OtherCopy askAboutOtherCopy(const std::string& inUse) {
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
      return OtherCopy::Quit;  // a stop signal is the box's cancel
    case BoxAnswer::Failed:
      return OtherCopy::PlayWithoutSaving;
  }
  if (chosen == 0) return OtherCopy::TakeOver;
  if (chosen == 1) return OtherCopy::PlayWithoutSaving;
  return OtherCopy::Quit;
}

// Only a copy of this very program is asked to close: a number in the lock
// file may be stale or forged.
bool isThisProgram(long pid) {
  return platform::runsThisProgram(pid);
}

// Asks the copy that holds the lock to close (SIGTERM takes its close path,
// which keeps its play), then waits for the lock; false with the reason.
constexpr Uint32 TAKE_OVER_WAIT_MS = 10000;

bool takeOver(platform::ProfileLock& lock, const std::string& profilePath, std::string& error) {
  const long pid = platform::profileLockHolder(profilePath);
  if (pid <= 1 || pid == platform::processId() || !isThisProgram(pid)) {
    error = "the other copy could not be asked to close";
    return false;
  }
  std::string why;
  if (!platform::askToClose(pid, why)) {
    error = "the other copy could not be asked to close: " + why;
    return false;
  }
  const Uint64 until = SDL_GetTicks64() + TAKE_OVER_WAIT_MS;
  for (;;) {
    const platform::LockResult taken = lock.take(profilePath, error);
    if (taken == platform::LockResult::Held) return true;
    if (taken == platform::LockResult::Unavailable) return false;
    if (stopSignalNoted() != 0) {
      error = "stopped by a signal while the other copy closed";
      return false;
    }
    if (SDL_GetTicks64() >= until) {
      error =
          "the other copy did not close within " + std::to_string(TAKE_OVER_WAIT_MS / 1000) + " s";
      return false;
    }
    SDL_Delay(100);
  }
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
    const WindowPlan plan = planWindow(request, kept);
    std::string error;
    if (!machine.open(res::stringResource(res::STRING_WINDOW_TITLE), plan.size, plan.fullscreen,
                      error)) {
      std::fprintf(stderr, "korvanix: no display: %s\n", error.c_str());
    } else {
      machine.openAudio();
      machine.setVolume(kept.volumePercent);
      // One copy of the game per standing: a second window asks whether to
      // take the play over; one that plays on never writes the profile or
      // the kept play the first one owns.
      platform::ProfileLock lock;
      std::string refused;
      bool quit = false;
      const std::string profilePath = machine.defaultProfilePath();
      if (request.replayPath.empty() &&
          lock.take(profilePath, refused) == platform::LockResult::InUse) {
        switch (askAboutOtherCopy(refused)) {
          case OtherCopy::TakeOver:
            if (takeOver(lock, profilePath, error)) {
              refused.clear();
            } else if (stopSignalNoted() != 0) {
              quit = true;
              status = 0;
            } else {
              platform::log("%s", error.c_str());
              machine.tell("Korvanix - not taken over",
                           error + ".\n\nThis window plays without saving.");
            }
            break;
          case OtherCopy::PlayWithoutSaving:
            break;
          case OtherCopy::Quit:
            quit = true;
            status = 0;
            break;
        }
      } else {
        refused.clear();
      }
      if (!quit && !request.replayPath.empty()) {
        status = watchInWindow(machine, request.replayPath);
      } else if (!quit) {
        status = shared::playInWindow(machine, platform::keptPlayPath(profilePath),
                                      request.recordPath, refused);
      }
      DesktopSettings now = keptFromRun(request, plan, kept, machine.windowSettings());
      if (!request.replayPath.empty()) {
        // The theatre's window is not the game's: of a watch, only the
        // volume the player set is kept.
        const int volume = now.volumePercent;
        now = kept;
        now.volumePercent = volume;
      }
      if (now.windowWidth != kept.windowWidth || now.windowHeight != kept.windowHeight ||
          now.fullscreen != kept.fullscreen || now.volumePercent != kept.volumePercent) {
        keepSettings(keptAt, now);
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
