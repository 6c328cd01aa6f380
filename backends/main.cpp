// The program's entry: picks the backend from the command line.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backends/headless/runner.hpp"
#include "backends/headless/video_export.hpp"
#include "backends/shared/kept_plays.hpp"
#include "platform/folder.hpp"
#include "platform/log.hpp"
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

namespace {

constexpr const char* USAGE =
    "usage: korvanix [--profile PATH] [--fullscreen | --windowed] [--window-scale N]\n"
    "                [--record FILE]\n"
    "       korvanix --replay FILE [--fullscreen | --windowed] [--window-scale N]\n"
    "       korvanix --headless --script FILE [--profile PATH] [--kept-play FILE]\n"
    "       korvanix --headless --replay FILE [--profile PATH] [--script FILE] [--dump-every N]\n"
    "                [--record FILE]\n"
    "       korvanix --headless --replay FILE --video OUT.webm|OUT.gif [--from TIME] [--to TIME]\n"
    "                [--scale N] [--lossless]\n"
    "       korvanix --headless --replay FILE --shot-at TIME OUT.png\n"
    "       korvanix --plays | --help | --version\n";

constexpr const char* HELP =
    "Korvanix Quelldeck: crack hosts, move their money, never let the trace reach you.\n"
    "\n"
    "  --profile PATH    keep the player's standing in PATH instead of the default\n"
    "                    ($XDG_DATA_HOME/korvanix/korvanixqd.sav)\n"
    "  --fullscreen      start in fullscreen (F11 or Alt+Enter switch it in the game)\n"
    "  --windowed        start in a window, whatever the last run ended in\n"
    "  --window-scale N  open the window N times the 240 x 320 screen (1 to 16), or as\n"
    "                    large as the display holds; for this run only\n"
    "  --headless        run without a window, driven by a session script\n"
    "  --script FILE     the session script for --headless ('-' reads standard input);\n"
    "                    with --replay only its pass, dump and shot lines\n"
    "  --record FILE     record the whole run in the window into FILE, a replay; with\n"
    "                    --headless --replay, write the replay again into FILE in\n"
    "                    this version's format, once it has matched\n"
    "  --replay FILE     watch a recorded run in the window, with a strip below the\n"
    "                    game (keys below; a click on the strip seeks there), or\n"
    "                    with --headless replay it and check that it ends as\n"
    "                    recorded (status 0, or 3 with the pass where it parts);\n"
    "                    FILE may be last, best or N, a kept play as --plays lists\n"
    "  --plays           list the kept plays: every play in the window is kept in\n"
    "                    $XDG_STATE_HOME/korvanix/plays (the last 20 and the 10\n"
    "                    best by final score), with its date, length, final score\n"
    "                    and how it ended\n"
    "  --dump-every N    with --headless --replay: a state dump every N passes\n"
    "  --video OUT       with --headless --replay: write the play as a video, OUT.webm\n"
    "                    (VP9, and the background sound in Opus while it was on), or\n"
    "                    as a moving picture, OUT.gif (60 s at most); 60 frames a\n"
    "                    second, each the frame on screen then by the recorded clock\n"
    "  --from TIME       with --video: start at TIME, as SS, MM:SS or #P (the moment\n"
    "                    pass P was shown); the play's start when not given\n"
    "  --to TIME         with --video: end at TIME; the play's end when not given\n"
    "  --scale N         with --video: N times the 240 x 320 screen (1 to 8, default 2),\n"
    "                    each pixel a square, never smoothed\n"
    "  --lossless        with --video: lossless VP9, every pixel kept exactly\n"
    "  --shot-at TIME OUT.png  with --headless --replay: the frame on screen at TIME\n"
    "                    as a PNG, at 240 x 320\n"
    "  --kept-play FILE  with --headless --script: keep the play in FILE as the window\n"
    "                    keeps it (a close keeps the play in progress, the next run\n"
    "                    with FILE resumes it); without it a headless run never\n"
    "                    reads or writes a kept play\n"
    "  --help            show this help\n"
    "  --version         show the version\n"
    "\n"
    "Keys in a play: L login, O logout, H hack, X xfer, T trash, B bnc, M sound,\n"
    "P pause, F1 help, E exit to the title, 0-9 the host slots. F11 or Alt+Enter\n"
    "fullscreen, Esc leaves fullscreen, F12 a screenshot into the pictures folder,\n"
    "- and = the volume (10 % a press, kept in the settings).\n"
    "Keys watching a replay: Space pause or resume, [ and ] slower or faster (1/4x\n"
    "to 16x), . and , a pass on or back while paused, Left and Right 5 s back or on\n"
    "(with Shift 30 s), Ctrl+Left and Ctrl+Right the event before or after (a host,\n"
    "a crack, login, a transfer, trash, the link, a loss, EXIT; named below the\n"
    "bar, marked on it in the event's colour), Home and End the start and the end,\n"
    "F1 these keys and the marks' colours, Esc leaves. Played to its end, the last\n"
    "frame stays with a line saying how the play ended, until Esc or a seek back.\n"
    "The window's size and fullscreen are kept in $XDG_CONFIG_HOME/korvanix/desktop.conf\n"
    "(never from a watched replay's window, nor over a file that is not the game's).\n"
    "Closing the window keeps the play in progress (so do the end of the session,\n"
    "SIGTERM, SIGINT and SIGHUP, and every 30 s of play), and the next start resumes\n"
    "it where it was: in $XDG_STATE_HOME/korvanix/kept.replay, or beside a --profile\n"
    "PATH as .NAME.kept.replay. EXIT or a lost play ends it; one that cannot be\n"
    "resumed is moved aside as FILE.damaged.\n";

int usageError(const char* what, const char* argument) {
  if (argument != nullptr) {
    korvanix::platform::log("%s: %s", what, korvanix::platform::printable(argument).c_str());
  } else {
    korvanix::platform::log("%s", what);
  }
  std::fputs(USAGE, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  korvanix::platform::ignoreFileSizeSignal();
  korvanix::platform::binaryStandardStreams();
  korvanix::platform::utf8Arguments(argc, argv);
  bool headless = false;
  int fullscreen = -1;  // as the last run left it
  int windowScale = 0;
  bool haveScript = false;
  bool haveProfile = false;
  std::string script;
  std::string profile;
  std::string record;
  std::string replay;
  std::string keptPlay;
  std::uint64_t dumpEvery = 0;
  korvanix::headless::VideoRequest video;
  bool haveScale = false;
  std::string shotMoment;
  std::string shotPath;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      std::fputs(USAGE, stdout);
      std::fputs("\n", stdout);
      std::fputs(HELP, stdout);
#ifdef _WIN32
      std::fputs(
          "\nVideo export (--video) is Linux-only: its encoders are not built for Windows;\n"
          "--shot-at writes the picture of a moment here too.\n",
          stdout);
#endif
      return 0;
    }
    if (std::strcmp(arg, "--version") == 0) {
      std::printf("korvanix %s\n", KORVANIX_VERSION);
      return 0;
    }
    if (std::strcmp(arg, "--plays") == 0) {
      if (argc != 2) return usageError("nothing else goes with", arg);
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
    if (std::strcmp(arg, "--headless") == 0) {
      headless = true;
    } else if (std::strcmp(arg, "--fullscreen") == 0 || std::strcmp(arg, "--windowed") == 0) {
      const int wanted = std::strcmp(arg, "--fullscreen") == 0 ? 1 : 0;
      if (fullscreen >= 0 && fullscreen != wanted) {
        return usageError("--fullscreen and --windowed together", nullptr);
      }
      fullscreen = wanted;
    } else if (std::strcmp(arg, "--window-scale") == 0) {
      if (i + 1 >= argc) return usageError("missing value after", arg);
      const char* value = argv[++i];
      // Whole numbers 1 to 16, written plainly.
      if (std::strlen(value) > 2 || value[0] < '1' || value[0] > '9' ||
          (value[1] != '\0' && (value[1] < '0' || value[1] > '9'))) {
        return usageError("--window-scale needs a whole number from 1 to 16, not", value);
      }
      windowScale = std::atoi(value);
      if (windowScale > 16) {
        return usageError("--window-scale needs a whole number from 1 to 16, not", value);
      }
    } else if (std::strcmp(arg, "--script") == 0 || std::strcmp(arg, "--profile") == 0) {
      if (i + 1 >= argc) return usageError("missing value after", arg);
      const bool isScript = std::strcmp(arg, "--script") == 0;
      std::string& target = isScript ? script : profile;
      bool& seen = isScript ? haveScript : haveProfile;
      if (seen) return usageError("given twice", arg);
      seen = true;
      target = argv[++i];
      if (target.empty()) return usageError("empty value for", arg);
    } else if (std::strcmp(arg, "--record") == 0 || std::strcmp(arg, "--replay") == 0) {
      if (i + 1 >= argc) return usageError("missing value after", arg);
      std::string& target = std::strcmp(arg, "--record") == 0 ? record : replay;
      if (!target.empty()) return usageError("given twice", arg);
      target = argv[++i];
      if (target.empty()) return usageError("empty value for", arg);
    } else if (std::strcmp(arg, "--kept-play") == 0) {
      if (i + 1 >= argc) return usageError("missing value after", arg);
      if (!keptPlay.empty()) return usageError("given twice", arg);
      keptPlay = argv[++i];
      if (keptPlay.empty()) return usageError("empty value for", arg);
    } else if (std::strcmp(arg, "--video") == 0 || std::strcmp(arg, "--from") == 0 ||
               std::strcmp(arg, "--to") == 0) {
      if (i + 1 >= argc) return usageError("missing value after", arg);
      std::string& target = std::strcmp(arg, "--video") == 0  ? video.outPath
                            : std::strcmp(arg, "--from") == 0 ? video.from
                                                              : video.to;
      if (!target.empty()) return usageError("given twice", arg);
      target = argv[++i];
      if (target.empty()) return usageError("empty value for", arg);
    } else if (std::strcmp(arg, "--scale") == 0) {
      if (i + 1 >= argc) return usageError("missing value after", arg);
      if (haveScale) return usageError("given twice", arg);
      haveScale = true;
      const char* value = argv[++i];
      if (value[0] < '1' || value[0] > '0' + korvanix::headless::LARGEST_SCALE ||
          value[1] != '\0') {
        return usageError("--scale needs a whole number from 1 to 8, not", value);
      }
      video.scale = value[0] - '0';
    } else if (std::strcmp(arg, "--lossless") == 0) {
      video.lossless = true;
    } else if (std::strcmp(arg, "--shot-at") == 0) {
      if (i + 2 >= argc) return usageError("--shot-at needs", "TIME OUT.png");
      if (!shotPath.empty()) return usageError("given twice", arg);
      shotMoment = argv[++i];
      shotPath = argv[++i];
      if (shotMoment.empty() || shotPath.empty()) return usageError("empty value for", arg);
    } else if (std::strcmp(arg, "--dump-every") == 0) {
      if (i + 1 >= argc) return usageError("missing value after", arg);
      const char* value = argv[++i];
      const char* end = value + std::strlen(value);
      const auto parsed = std::from_chars(value, end, dumpEvery);
      if (*value < '0' || *value > '9' || parsed.ec != std::errc() || parsed.ptr != end ||
          dumpEvery == 0) {
        return usageError("--dump-every needs a number of passes from 1, not", value);
      }
    } else {
      return usageError("unknown option", arg);
    }
  }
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
  if (!record.empty() && !replay.empty() && !headless) {
    return usageError("--record and --replay together need", "--headless");
  }
  if (dumpEvery > 0 && (!headless || replay.empty())) {
    return usageError("--dump-every needs", "--headless --replay");
  }
  if (headless) {
    if (fullscreen == 1) return usageError("--fullscreen has no meaning with", "--headless");
    if (fullscreen == 0) return usageError("--windowed has no meaning with", "--headless");
    if (windowScale != 0) return usageError("--window-scale has no meaning with", "--headless");
  }
  if (!keptPlay.empty() && (!headless || !haveScript || !replay.empty())) {
    return usageError("--kept-play needs", "--headless --script");
  }
  const bool videoOptions = !video.from.empty() || !video.to.empty() || haveScale || video.lossless;
  if (videoOptions && video.outPath.empty()) {
    return usageError("--from, --to, --scale and --lossless go with", "--video");
  }
  if (!video.outPath.empty() || !shotPath.empty()) {
    if (!headless || replay.empty()) {
      return usageError(!shotPath.empty() ? "--shot-at needs" : "--video needs",
                        "--headless --replay FILE");
    }
    if (!video.outPath.empty() && !shotPath.empty()) {
      return usageError("--video and --shot-at are two runs, not", "one");
    }
    if (haveScript || haveProfile || !record.empty() || dumpEvery > 0) {
      return usageError(!shotPath.empty() ? "--shot-at takes no" : "--video takes no",
                        "--script, --profile, --record or --dump-every");
    }
    video.replayPath = replay;
    if (!shotPath.empty()) return korvanix::headless::shotAt(replay, shotMoment, shotPath);
    return korvanix::headless::exportVideo(video);
  }
  if (headless && !replay.empty()) {
    return korvanix::headless::runReplay(replay, profile, script, dumpEvery, record);
  }
  if (headless && !record.empty())
    return usageError("--record is for the window, not", "--headless");
  if (!replay.empty() && haveProfile) {
    return usageError("a replay brings its own profile: no", "--profile");
  }
  if (headless) {
    if (!haveScript) return usageError("--headless needs --script FILE", nullptr);
    return korvanix::headless::runSessionScript(script, profile, keptPlay);
  }
  if (haveScript) return usageError("--script needs", "--headless");
#ifdef KORVANIX_HAVE_SDL
  korvanix::sdl::DesktopRequest request;
  request.profilePath = profile;
  request.fullscreen = fullscreen;
  request.windowScale = windowScale;
  request.recordPath = record;
  request.replayPath = replay;
  return korvanix::sdl::runDesktopModule(request);
#elif defined(KORVANIX_HAVE_WIN32_WINDOW)
  if (!record.empty() || !replay.empty()) {
    std::fputs("korvanix: --record and --replay in a window are not on Windows yet\n", stderr);
    return 1;
  }
  return korvanix::win32::runWindow(profile, fullscreen, windowScale);
#else
  (void)fullscreen;
  (void)windowScale;
  (void)record;
  std::fputs("korvanix: this build has no window backend; use --headless\n", stderr);
  return 1;
#endif
}
