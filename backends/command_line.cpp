// The command line read by CLI11. CLI11 keeps the table of options, splits
// the words between them and hands each its values as it is read; the texts,
// the checks of the values and the rules between options are this program's
// own, kept as they have always been.
#include "backends/command_line.hpp"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/log.hpp"

namespace korvanix::backends {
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

// Thrown from an option's callback to stop reading the line there.
struct Stop {
  Ask ask;
  UsageError error;
};

[[noreturn]] void stop(Ask ask) {
  throw Stop{ask, {}};
}

[[noreturn]] void refuseWord(std::string what, std::string argument) {
  throw Stop{Ask::Refused, {std::move(what), std::move(argument)}};
}

// A whole number in digits only: no sign, no space, and no leading zero
// unless `leadingZeros`; within lowest..highest.
bool readWholeNumber(std::string_view text, std::uint64_t lowest, std::uint64_t highest,
                     bool leadingZeros, std::uint64_t& number) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  if (!leadingZeros && text[0] == '0') return false;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), number);
  return parsed.ec == std::errc() && number >= lowest && number <= highest;
}

// Where the line stops being read as it always has been: CLI11 would take a
// word in an option's place that is not exactly an option's name
// ("--name=value", "-hx", "--", a bare word) as an option or a positional,
// where this program calls it unknown; and an option whose values run past
// the end. CLI11 reads only the words before it.
struct Break {
  std::size_t at;
  bool valuesMissing;
};

std::optional<Break> firstBreak(const CLI::App& app, const std::vector<std::string>& words) {
  std::size_t at = 0;
  while (at < words.size()) {
    const CLI::Option* option =
        words[at].starts_with('-') ? app.get_option_no_throw(words[at]) : nullptr;
    if (option == nullptr) return Break{at, false};
    // Every option here takes exactly this many values, whatever they look like.
    const auto values = static_cast<std::size_t>(option->get_items_expected_max());
    if (words.size() - at - 1 < values) return Break{at, true};
    at += 1 + values;
  }
  return std::nullopt;
}

void addOptions(CLI::App& app, Options& options, std::size_t wordCount) {
  // Each option is taken as it is read, so that the first bad word on the
  // line is the one told and --help answers whatever follows it.
  const auto flag = [&app](const char* name, std::function<void()> taken) {
    app.add_flag_callback(name, std::move(taken))->trigger_on_parse();
  };
  const auto value = [&app](const char* name, std::function<void(const std::string&)> taken) {
    app.add_option_function<std::string>(name, std::move(taken))->trigger_on_parse();
  };
  const auto path = [&value](const char* name, std::string& target) {
    value(name, [name, &target](const std::string& given) {
      if (!target.empty()) refuseWord("given twice", name);
      if (given.empty()) refuseWord("empty value for", name);
      target = given;
    });
  };

  flag("-h,--help", [] { stop(Ask::Help); });
  flag("--version", [] { stop(Ask::Version); });
  flag("--plays", [wordCount] {
    if (wordCount != 1) refuseWord("nothing else goes with", "--plays");
    stop(Ask::Plays);
  });
  flag("--headless", [&options] { options.headless = true; });
  const auto screen = [&options](int wanted) {
    if (options.fullscreen >= 0 && options.fullscreen != wanted) {
      throw Stop{Ask::Refused, {"--fullscreen and --windowed together", std::nullopt}};
    }
    options.fullscreen = wanted;
  };
  flag("--fullscreen", [screen] { screen(1); });
  flag("--windowed", [screen] { screen(0); });
  value("--window-scale", [&options](const std::string& given) {
    std::uint64_t scale = 0;
    if (!readWholeNumber(given, 1, 16, false, scale)) {
      refuseWord("--window-scale needs a whole number from 1 to 16, not", given);
    }
    options.windowScale = static_cast<int>(scale);
  });
  path("--script", options.script);
  path("--profile", options.profile);
  path("--record", options.record);
  path("--replay", options.replay);
  path("--kept-play", options.keptPlay);
  path("--video", options.video.outPath);
  path("--from", options.video.from);
  path("--to", options.video.to);
  value("--scale", [&options](const std::string& given) {
    if (options.haveScale) refuseWord("given twice", "--scale");
    options.haveScale = true;
    std::uint64_t scale = 0;
    if (!readWholeNumber(given, 1, headless::LARGEST_SCALE, false, scale)) {
      refuseWord("--scale needs a whole number from 1 to 8, not", given);
    }
    options.video.scale = static_cast<int>(scale);
  });
  flag("--lossless", [&options] { options.video.lossless = true; });
  app.add_option_function<std::pair<std::string, std::string>>(
         "--shot-at",
         [&options](const std::pair<std::string, std::string>& given) {
           if (!options.shotPath.empty()) refuseWord("given twice", "--shot-at");
           options.shotMoment = given.first;
           options.shotPath = given.second;
           if (given.first.empty() || given.second.empty()) {
             refuseWord("empty value for", "--shot-at");
           }
         })
      ->trigger_on_parse();
  value("--dump-every", [&options](const std::string& given) {
    if (!readWholeNumber(given, 1, UINT64_MAX, true, options.dumpEvery)) {
      refuseWord("--dump-every needs a number of passes from 1, not", given);
    }
  });
}

}  // namespace

CommandLine readCommandLine(int argc, const char* const* argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  CommandLine line;
  CLI::App app;
  app.set_help_flag();  // ours, with our own text
  addOptions(app, line.options, words.size());
  const std::optional<Break> broken = firstBreak(app, words);
  const std::size_t readable = broken ? broken->at : words.size();
  try {
    // CLI11 takes the words last first.
    app.parse(std::vector<std::string>(words.rend() - static_cast<std::ptrdiff_t>(readable),
                                       words.rend()));
  } catch (const Stop& stopped) {
    line.ask = stopped.ask;
    line.error = stopped.error;
    return line;
  } catch (const CLI::Error& error) {
    // Not reached with the words firstBreak lets through; told plainly if it is.
    line.ask = Ask::Refused;
    line.error = {error.what(), std::nullopt};
    return line;
  }
  if (broken) {
    const std::string& word = words[broken->at];
    line.ask = Ask::Refused;
    if (!broken->valuesMissing) {
      line.error = {"unknown option", word};
    } else if (word == "--shot-at") {
      line.error = {"--shot-at needs", "TIME OUT.png"};
    } else {
      line.error = {"missing value after", word};
    }
  }
  return line;
}

Run whatToRun(const Options& o) {
  const auto refused = [](std::string what, std::optional<std::string> argument) {
    return Run{Mode::Window, UsageError{std::move(what), std::move(argument)}};
  };
  if (!o.record.empty() && !o.replay.empty() && !o.headless) {
    return refused("--record and --replay together need", "--headless");
  }
  if (o.dumpEvery > 0 && (!o.headless || o.replay.empty())) {
    return refused("--dump-every needs", "--headless --replay");
  }
  if (o.headless) {
    if (o.fullscreen == 1) return refused("--fullscreen has no meaning with", "--headless");
    if (o.fullscreen == 0) return refused("--windowed has no meaning with", "--headless");
    if (o.windowScale != 0) return refused("--window-scale has no meaning with", "--headless");
  }
  if (!o.keptPlay.empty() && (!o.headless || o.script.empty() || !o.replay.empty())) {
    return refused("--kept-play needs", "--headless --script");
  }
  const bool videoOptions =
      !o.video.from.empty() || !o.video.to.empty() || o.haveScale || o.video.lossless;
  if (videoOptions && o.video.outPath.empty()) {
    return refused("--from, --to, --scale and --lossless go with", "--video");
  }
  if (!o.video.outPath.empty() || !o.shotPath.empty()) {
    const bool shot = !o.shotPath.empty();
    if (!o.headless || o.replay.empty()) {
      return refused(shot ? "--shot-at needs" : "--video needs", "--headless --replay FILE");
    }
    if (!o.video.outPath.empty() && shot) {
      return refused("--video and --shot-at are two runs, not", "one");
    }
    if (!o.script.empty() || !o.profile.empty() || !o.record.empty() || o.dumpEvery > 0) {
      return refused(shot ? "--shot-at takes no" : "--video takes no",
                     "--script, --profile, --record or --dump-every");
    }
    return Run{shot ? Mode::Shot : Mode::Video, std::nullopt};
  }
  if (o.headless && !o.replay.empty()) return Run{Mode::HeadlessReplay, std::nullopt};
  if (o.headless && !o.record.empty()) {
    return refused("--record is for the window, not", "--headless");
  }
  if (!o.replay.empty() && !o.profile.empty()) {
    return refused("a replay brings its own profile: no", "--profile");
  }
  if (o.headless) {
    if (o.script.empty()) return refused("--headless needs --script FILE", std::nullopt);
    return Run{Mode::Session, std::nullopt};
  }
  if (!o.script.empty()) return refused("--script needs", "--headless");
  return Run{Mode::Window, std::nullopt};
}

void printHelp() {
  std::fputs(USAGE, stdout);
  std::fputs("\n", stdout);
  std::fputs(HELP, stdout);
#ifdef _WIN32
  std::fputs(
      "\nOn Windows: $XDG_DATA_HOME/korvanix and $XDG_CONFIG_HOME/korvanix above are\n"
      "%APPDATA%\\korvanix (the standing, desktop.conf), $XDG_STATE_HOME/korvanix is\n"
      "%LOCALAPPDATA%\\korvanix (kept.replay, plays), or a korvanix folder beside\n"
      "korvanix.exe when a file named portable stands there; the end of the session\n"
      "and Ctrl+C in the console stand for the signals. Video export (--video) is\n"
      "Linux-only: its encoders are not built for Windows; --shot-at writes the\n"
      "picture of a moment here too.\n",
      stdout);
#endif
}

int refuse(const UsageError& error) {
  if (error.argument) {
    platform::log("%s: %s", error.what.c_str(), platform::printable(*error.argument).c_str());
  } else {
    platform::log("%s", error.what.c_str());
  }
  std::fputs(USAGE, stderr);
  return 2;
}

}  // namespace korvanix::backends
