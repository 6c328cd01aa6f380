/*
 * Plans the window's size and mode, picks which settings outlive the run, and settles whether this
 * copy may save before play starts. The plan made at the start comes back to settingsAfterRun,
 * which compares it with the window at the end to tell the player's changes from options given for
 * one run. playOrWatch holds the profile's lock as a local, so it spans the whole play, and the
 * reason it passes to playInWindow lets the run save only when empty.
 */
#include "backends/shared/window_run.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/log.hpp"
#include "platform/process.hpp"
#include "platform/profile_lock.hpp"
#include "platform/profile_path.hpp"
#include "platform/stop_signals.hpp"

namespace korvanix::shared {

namespace {

constexpr std::chrono::milliseconds TAKE_OVER_WAIT{10000};

// Asks the copy that holds the lock to close, then waits for the lock;
// false with the reason.
bool takeOver(platform::ProfileLock& lock, const std::string& profilePath, const WindowWays& ways,
              std::string& error) {
  // On POSIX, 0 and negative numbers stand for process groups and 1 is init, so none of them can
  // be another copy; this run's own number would have it ask itself to close.
  const long pid = platform::profileLockHolder(profilePath);
  // Only a copy of this very program is asked: a number in the lock file
  // may be stale or forged.
  if (pid <= 1 || pid == platform::processId() || !platform::runsThisProgram(pid)) {
    error = "the other copy could not be asked to close";
    return false;
  }
  std::string why;
  if (!ways.askToClose(pid, why)) {
    error = "the other copy could not be asked to close: " + why;
    return false;
  }
  const auto until = std::chrono::steady_clock::now() + TAKE_OVER_WAIT;
  for (;;) {
    // Tried before the deadline is looked at, so a lock freed during the last sleep is still
    // taken. InUse goes round again; Unavailable ends the wait at once.
    const platform::LockResult taken = lock.take(profilePath, error);
    if (taken == platform::LockResult::Held) return true;
    if (taken == platform::LockResult::Unavailable) return false;
    // playOrWatch looks at the same noted signal after this false, and quits with 0 instead of
    // playing on without saving.
    if (platform::stopSignalNoted() != 0) {
      error = "stopped by a signal while the other copy closed";
      return false;
    }
    if (std::chrono::steady_clock::now() >= until) {
      error = "the other copy did not close within " +
              std::to_string(TAKE_OVER_WAIT.count() / 1000) + " s";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace

WindowPlan planWindow(const WindowAsked& asked, const DesktopSettings& kept, int usableWidth,
                      int usableHeight) {
  WindowPlan plan;
  plan.fullscreen = asked.fullscreen >= 0 ? asked.fullscreen == 1 : kept.fullscreen;
  const bool haveUsable = usableWidth > 0 && usableHeight > 0;
  if (asked.windowScale > 0) {
    const int scale =
        haveUsable ? fittingScale(asked.windowScale, usableWidth, usableHeight) : asked.windowScale;
    if (scale < asked.windowScale) {
      std::fprintf(stderr, "korvanix: --window-scale %d does not fit this display: using %d\n",
                   asked.windowScale, scale);
    }
    plan.size = {SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale};
  } else if (kept.windowWidth > 0 && kept.windowHeight > 0) {
    plan.size = {kept.windowWidth, kept.windowHeight};
    // A size kept from a larger desktop is brought back onto this one.
    if (haveUsable) {
      // The lower bound is applied last: on a desktop smaller than the game's screen, the window
      // keeps the screen's size. Each side is bounded alone, so the proportions may change.
      plan.size.width = std::max(SCREEN_WIDTH, std::min(plan.size.width, usableWidth));
      plan.size.height = std::max(SCREEN_HEIGHT, std::min(plan.size.height, usableHeight));
    }
  } else if (haveUsable) {
    plan.size = firstWindowSize(usableWidth, usableHeight);
  }
  return plan;
}

std::optional<DesktopSettings> settingsAfterRun(const WindowAsked& asked, const WindowPlan& plan,
                                                const DesktopSettings& kept,
                                                const DesktopSettings& now, bool watched) {
  DesktopSettings next = kept;
  next.volumePercent = now.volumePercent;
  if (!watched) {
    // The comparison is with the planned size, already shrunk to fit, so shrinking does not pass
    // for the player's change. Once either side differs, both are taken.
    if (asked.windowScale <= 0 || now.windowWidth != plan.size.width ||
        now.windowHeight != plan.size.height) {
      next.windowWidth = now.windowWidth;
      next.windowHeight = now.windowHeight;
    }
    // With fullscreen asked as 1 and kept as false, a run that ends fullscreen leaves false kept.
    if (asked.fullscreen < 0 || now.fullscreen != plan.fullscreen) next.fullscreen = now.fullscreen;
  }
  // A setting added to those copied above must be compared here too, or a change to it alone is
  // dropped.
  if (next.windowWidth == kept.windowWidth && next.windowHeight == kept.windowHeight &&
      next.fullscreen == kept.fullscreen && next.volumePercent == kept.volumePercent) {
    return std::nullopt;
  }
  return next;
}

int playOrWatch(WindowMachine& machine, const std::string& recordPath,
                const std::string& replayPath, const WindowWays& ways) {
  if (!replayPath.empty()) return ways.watch(replayPath);
  // One copy of the game per standing: a second window asks whether to
  // take the play over; one that plays on never writes the profile or the
  // kept play the first one owns.
  platform::ProfileLock lock;
  std::string refused;
  const std::string profilePath = machine.defaultProfilePath();
  if (lock.take(profilePath, refused) == platform::LockResult::InUse) {
    switch (ways.askAboutOtherCopy(refused)) {
      case OtherCopy::TakeOver: {
        std::string error;
        if (takeOver(lock, profilePath, ways, error)) {
          refused.clear();
        } else if (platform::stopSignalNoted() != 0) {
          return 0;
        } else {
          platform::log("%s", error.c_str());
          machine.tell("Korvanix - not taken over",
                       error + ".\n\nThis window plays without saving.");
        }
        break;
      }
      case OtherCopy::PlayWithoutSaving:
        break;
      case OtherCopy::Quit:
        return 0;
    }
  } else {
    refused.clear();
  }
  // The kept path is passed even with a reason set; playInWindow then leaves the kept play alone.
  return playInWindow(machine, platform::keptPlayPath(profilePath), recordPath, refused);
}

}  // namespace korvanix::shared
