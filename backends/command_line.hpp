// The program's command line: its words read by CLI11 into options, and the
// rules between those options that pick what the program runs.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "backends/headless/video_export.hpp"

namespace korvanix::backends {

// A command line refused: the line told, then the usage (status 2).
struct UsageError {
  std::string what;
  std::optional<std::string> argument;  // the word it is about, when there is one
};

struct Options {
  bool headless = false;
  int fullscreen = -1;  // -1: as the last run left it
  int windowScale = 0;  // 0: as large as the display holds
  std::string script;   // each path is empty when not given: an empty one is refused
  std::string profile;
  std::string record;
  std::string replay;
  std::string keptPlay;
  std::uint64_t dumpEvery = 0;
  headless::VideoRequest video;  // without its replayPath
  bool haveScale = false;
  std::string shotMoment;
  std::string shotPath;
};

enum class Ask { Run, Help, Version, Plays, Refused };

struct CommandLine {
  Ask ask = Ask::Run;
  Options options;
  UsageError error;  // for Ask::Refused
};

// Reads the words after the program's name. The first word that stops the
// reading decides: --help, --version and --plays answer at once, and the
// first bad word is the one told, whatever follows it.
CommandLine readCommandLine(int argc, const char* const* argv);

enum class Mode { Window, Session, HeadlessReplay, Video, Shot };

struct Run {
  Mode mode = Mode::Window;
  std::optional<UsageError> refused;
};

// What the options run, or the first rule between them they break.
Run whatToRun(const Options& options);

// The usage, a blank line and the help, on standard output.
void printHelp();

// Tells the error and the usage on standard error; returns the status 2.
int refuse(const UsageError& error);

}  // namespace korvanix::backends
