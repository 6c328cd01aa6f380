/*
 * Runs one window session from start to exit status: kept settings and the command line are
 * combined into a plan, the plan opens the machine, and a shared routine then plays or watches on
 * it. That routine gets three callbacks from here, for asking about another running copy, closing
 * that copy's window and showing a replay. Settings are read before the window exists and written
 * back only after the run.
 */
#include "backends/win32/win32_main.hpp"

#include <cstdio>
#include <string>

#include "backends/shared/dialog_text.hpp"
#include "backends/shared/settings.hpp"
#include "backends/shared/window_run.hpp"
#include "backends/win32/win32_platform.hpp"
#include "backends/win32/win32_replay.hpp"
#include "platform/native_window.hpp"
#include "res/resources.hpp"

namespace korvanix::win32 {

namespace {

shared::OtherCopy askAboutOtherCopy(const std::string& inUse) {
  const std::string text = inUse +
                           ".\n\nThe game is open elsewhere on this standing.\n\n"
                           "Yes: take over. The other window keeps its play and closes, "
                           "and it goes on here.\n"
                           "No: play without saving. Nothing of this run is saved or kept.\n"
                           "Cancel: quit.";
  // Yes, No and a failed box return from inside the switch; Cancel breaks out to the Quit below.
  switch (platform::askYesNoCancel("Korvanix - open elsewhere", wrapForBox(text))) {
    case platform::BoxChoice::Yes:
      return shared::OtherCopy::TakeOver;
    case platform::BoxChoice::No:
    case platform::BoxChoice::Failed:  // no box could be shown
      return shared::OtherCopy::PlayWithoutSaving;
    case platform::BoxChoice::Cancel:
      break;
  }
  return shared::OtherCopy::Quit;
}

// The other copy has no signal to hear: its window is asked to close, as
// its close button would, and its close path keeps its play.
bool askOtherWindowToClose(long pid, std::string& why) {
  return platform::askWindowToClose(pid, res::stringResource(res::STRING_CLASS_NAME), why);
}

}  // namespace

int runWindow(const WindowRequest& request) {
  // Must come before the window is made: clicks are mapped taking one client pixel as one output
  // pixel.
  platform::beAwareOfEachMonitor();
  platform::leaveOwnConsole();
  const std::string keptAt = settingsPath();
  const DesktopSettings kept = loadSettings(keptAt);
  Win32Platform machine(request.profilePath);
  machine.closeOnStopSignals();
  const shared::WindowAsked asked{request.fullscreen, request.windowScale};
  const platform::PixelSize work = platform::desktopWorkArea();
  const shared::WindowPlan plan = shared::planWindow(asked, kept, work.width, work.height);
  std::string error;
  if (!machine.open(res::stringResource(res::STRING_WINDOW_TITLE), plan.size, plan.fullscreen,
                    error)) {
    // Returning here leaves the settings file untouched.
    std::fprintf(stderr, "korvanix: no window: %s\n", error.c_str());
    return 1;
  }
  machine.openAudio();
  // Has to follow open(), which starts the machine's settings afresh from size and fullscreen
  // alone and would drop a volume set earlier.
  machine.setVolume(kept.volumePercent);
  const shared::WindowWays ways{
      &askAboutOtherCopy, &askOtherWindowToClose,
      [&machine](const std::string& path) { return watchInWindow(machine, path); }};
  const int status = shared::playOrWatch(machine, request.recordPath, request.replayPath, ways);
  // The window is usually closed by now; windowSettings() then gives the size noted just before
  // closing.
  if (const auto next = shared::settingsAfterRun(asked, plan, kept, machine.windowSettings(),
                                                 !request.replayPath.empty())) {
    keepSettings(keptAt, *next);
  }
  return status;
}

}  // namespace korvanix::win32
