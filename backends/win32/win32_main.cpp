#include "backends/win32/win32_main.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "backends/shared/dialog_text.hpp"
#include "backends/shared/display_math.hpp"
#include "backends/shared/settings.hpp"
#include "backends/shared/window_play.hpp"
#include "backends/win32/win32_platform.hpp"
#include "backends/win32/win32_replay.hpp"
#include "platform/log.hpp"
#include "platform/native_window.hpp"
#include "platform/process.hpp"
#include "platform/profile_lock.hpp"
#include "platform/profile_path.hpp"
#include "platform/stop_signals.hpp"
#include "res/resources.hpp"

namespace korvanix::win32 {

using platform::stopSignalNoted;

namespace {

struct WindowPlan {
  WindowSize size{SCREEN_WIDTH * 2, SCREEN_HEIGHT * 2};
  bool fullscreen = false;
};

WindowPlan planWindow(const WindowRequest& request, const DesktopSettings& kept) {
  WindowPlan plan;
  plan.fullscreen = request.fullscreen >= 0 ? request.fullscreen == 1 : kept.fullscreen;
  const platform::PixelSize work = platform::desktopWorkArea();
  const bool haveUsable = work.width > 0 && work.height > 0;
  const int usableWidth = work.width;
  const int usableHeight = work.height;
  if (request.windowScale > 0) {
    // A window taller than the desktop would put its title bar out of reach.
    const int scale = haveUsable ? fittingScale(request.windowScale, usableWidth, usableHeight)
                                 : request.windowScale;
    if (scale < request.windowScale) {
      std::fprintf(stderr, "korvanix: --window-scale %d does not fit this display: using %d\n",
                   request.windowScale, scale);
    }
    plan.size = {SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale};
  } else if (kept.windowWidth > 0 && kept.windowHeight > 0) {
    plan.size = {kept.windowWidth, kept.windowHeight};
    // A size kept from a larger desktop is brought back onto this one.
    if (haveUsable) {
      plan.size.width = std::max(SCREEN_WIDTH, std::min(plan.size.width, usableWidth));
      plan.size.height = std::max(SCREEN_HEIGHT, std::min(plan.size.height, usableHeight));
    }
  } else if (haveUsable) {
    plan.size = firstWindowSize(usableWidth, usableHeight);
  }
  return plan;
}

// What the next start comes back to: only what the player changed in the
// window, never an option given for this run alone.
DesktopSettings keptFromRun(const WindowRequest& request, const WindowPlan& plan,
                            const DesktopSettings& kept, const DesktopSettings& now) {
  DesktopSettings next = now;
  // With no size kept there is none to go back to: a file without one does
  // not read as ours, so the run's size is kept then.
  if (request.windowScale > 0 && kept.windowWidth > 0 && kept.windowHeight > 0 &&
      now.windowWidth == plan.size.width && now.windowHeight == plan.size.height) {
    next.windowWidth = kept.windowWidth;
    next.windowHeight = kept.windowHeight;
  }
  if (request.fullscreen >= 0 && now.fullscreen == plan.fullscreen) {
    next.fullscreen = kept.fullscreen;
  }
  return next;
}

enum class OtherCopy : std::uint8_t { TakeOver, PlayWithoutSaving, Quit };

OtherCopy askAboutOtherCopy(const std::string& inUse) {
  const std::string text = inUse +
                           ".\n\nThe game is open elsewhere on this standing.\n\n"
                           "Yes: take over. The other window keeps its play and closes, "
                           "and it goes on here.\n"
                           "No: play without saving. Nothing of this run is saved or kept.\n"
                           "Cancel: quit.";
  switch (platform::askYesNoCancel("Korvanix - open elsewhere", wrapForBox(text))) {
    case platform::BoxChoice::Yes:
      return OtherCopy::TakeOver;
    case platform::BoxChoice::No:
    case platform::BoxChoice::Failed:  // no box could be shown
      return OtherCopy::PlayWithoutSaving;
    case platform::BoxChoice::Cancel:
      break;
  }
  return OtherCopy::Quit;
}

constexpr std::uint64_t TAKE_OVER_WAIT_MS = 10000;

bool takeOver(platform::ProfileLock& lock, const std::string& profilePath, std::string& error) {
  const long pid = platform::profileLockHolder(profilePath);
  if (pid <= 0 || pid == platform::processId() || !platform::runsThisProgram(pid)) {
    error = "the other copy could not be asked to close";
    return false;
  }
  std::string why;
  // The other copy has no signal to hear: its window is asked to close, as
  // its close button would, and its close path keeps its play.
  if (!platform::askWindowToClose(pid, res::stringResource(res::STRING_CLASS_NAME), why)) {
    error = "the other copy could not be asked to close: " + why;
    return false;
  }
  const std::uint64_t until = platform::systemTickMs64() + TAKE_OVER_WAIT_MS;
  for (;;) {
    const platform::LockResult taken = lock.take(profilePath, error);
    if (taken == platform::LockResult::Held) return true;
    if (taken == platform::LockResult::Unavailable) return false;
    if (stopSignalNoted() != 0) {
      error = "stopped while the other copy closed";
      return false;
    }
    if (platform::systemTickMs64() >= until) {
      error =
          "the other copy did not close within " + std::to_string(TAKE_OVER_WAIT_MS / 1000) + " s";
      return false;
    }
    platform::sleepMs(100);
  }
}

}  // namespace

int runWindow(const WindowRequest& request) {
  platform::beAwareOfEachMonitor();
  platform::leaveOwnConsole();
  const std::string keptAt = settingsPath();
  const DesktopSettings kept = loadSettings(keptAt);
  int status = 1;
  Win32Platform machine(request.profilePath);
  machine.closeOnStopSignals();
  const WindowPlan plan = planWindow(request, kept);
  std::string error;
  if (!machine.open(res::stringResource(res::STRING_WINDOW_TITLE), plan.size, plan.fullscreen,
                    error)) {
    std::fprintf(stderr, "korvanix: no window: %s\n", error.c_str());
    return 1;
  }
  machine.openAudio();
  machine.setVolume(kept.volumePercent);
  // One copy of the game per standing: a second window asks whether to take
  // the play over; one that plays on never writes what the first one owns.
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
    status = shared::playInWindow(machine, platform::keptPlayPath(profilePath), request.recordPath,
                                  refused);
  }
  DesktopSettings now = keptFromRun(request, plan, kept, machine.windowSettings());
  if (!request.replayPath.empty()) {
    // The theatre's window is not the game's: of a watch, only the volume.
    const int volume = now.volumePercent;
    now = kept;
    now.volumePercent = volume;
  }
  if (now.windowWidth != kept.windowWidth || now.windowHeight != kept.windowHeight ||
      now.fullscreen != kept.fullscreen || now.volumePercent != kept.volumePercent) {
    keepSettings(keptAt, now);
  }
  return status;
}

}  // namespace korvanix::win32
