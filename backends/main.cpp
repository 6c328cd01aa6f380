// The program's entry: picks the backend from the command line.
#include <cstdio>
#include <string>

#include "backends/command_line.hpp"
#include "backends/headless/runner.hpp"
#include "backends/headless/video_export.hpp"
#include "backends/shared/kept_plays.hpp"
#include "platform/folder.hpp"
#include "platform/process.hpp"
#include "platform/stop_signals.hpp"

#ifdef KORVANIX_HAVE_SDL
#include "backends/sdl/desktop_loader.hpp"
#endif
#ifdef KORVANIX_HAVE_WIN32_WINDOW
#include "backends/win32/win32_main.hpp"
#endif

#ifndef KORVANIX_VERSION
#define KORVANIX_VERSION "0.0.0"
#endif

int main(int argc, char** argv) {
  korvanix::platform::ignoreFileSizeSignal();
  korvanix::platform::binaryStandardStreams();
  korvanix::platform::utf8Arguments(argc, argv);
  using korvanix::backends::Ask;
  using korvanix::backends::Mode;
  const korvanix::backends::CommandLine line = korvanix::backends::readCommandLine(argc, argv);
  switch (line.ask) {
    case Ask::Help:
      korvanix::backends::printHelp();
      return 0;
    case Ask::Version:
      std::printf("korvanix %s\n", KORVANIX_VERSION);
      return 0;
    case Ask::Plays: {
      const std::string folder = korvanix::shared::playsFolder();
      if (folder.empty()) {
        std::fputs("korvanix: no state folder is known (set XDG_STATE_HOME or HOME)\n", stderr);
        return 1;
      }
      const auto plays = korvanix::shared::listPlays(folder);
      if (plays.empty()) std::printf("no play is kept in %s yet\n", folder.c_str());
      std::fputs(korvanix::shared::formatPlays(plays).c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    case Ask::Refused:
      return korvanix::backends::refuse(line.error);
    case Ask::Run:
      break;
  }
  korvanix::backends::Options options = line.options;
  std::string& replay = options.replay;
  // last, best or a number name a kept play, unless a file stands there.
  if (!replay.empty() && !korvanix::platform::reachesSomething(replay) &&
      (replay == "last" || replay == "best" ||
       replay.find_first_not_of("0123456789") == std::string::npos)) {
    std::string error;
    const std::string folder = korvanix::shared::playsFolder();
    const std::string picked = korvanix::shared::pickPlay(folder, replay, error);
    if (picked.empty()) {
      std::fprintf(stderr, "korvanix: %s\n", error.c_str());
      return 1;
    }
    replay = picked;
  }
  const korvanix::backends::Run run = korvanix::backends::whatToRun(options);
  if (run.refused) return korvanix::backends::refuse(*run.refused);
  switch (run.mode) {
    case Mode::Shot:
      return korvanix::headless::shotAt(replay, options.shotMoment, options.shotPath);
    case Mode::Video:
      options.video.replayPath = replay;
      return korvanix::headless::exportVideo(options.video);
    case Mode::HeadlessReplay:
      return korvanix::headless::runReplay(replay, options.profile, options.script,
                                           options.dumpEvery, options.record);
    case Mode::Session:
      return korvanix::headless::runSessionScript(options.script, options.profile,
                                                  options.keptPlay);
    case Mode::Window:
      break;
  }
#ifdef KORVANIX_HAVE_SDL
  korvanix::sdl::DesktopRequest request;
  request.profilePath = options.profile;
  request.fullscreen = options.fullscreen;
  request.windowScale = options.windowScale;
  request.recordPath = options.record;
  request.replayPath = replay;
  return korvanix::sdl::runDesktopModule(request);
#elif defined(KORVANIX_HAVE_WIN32_WINDOW)
  korvanix::win32::WindowRequest request;
  request.profilePath = options.profile;
  request.fullscreen = options.fullscreen;
  request.windowScale = options.windowScale;
  request.recordPath = options.record;
  request.replayPath = replay;
  return korvanix::win32::runWindow(request);
#else
  std::fputs("korvanix: this build has no window backend; use --headless\n", stderr);
  return 1;
#endif
}
