#include "backends/headless/runner.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <streambuf>

#include "app/app.hpp"
#include "app/state_dump.hpp"
#include "backends/headless/headless_platform.hpp"
#include "backends/headless/session_script.hpp"
#include "backends/shared/kept_play.hpp"
#include "backends/shared/png_writer.hpp"
#include "game/game_record.hpp"
#include "platform/folder.hpp"
#include "platform/log.hpp"
#include "platform/profile_file.hpp"
#include "platform/profile_lock.hpp"
#include "platform/reading_file.hpp"
#include "replay/recorder.hpp"
#include "replay/replay_profile.hpp"
#include "replay/replay_session.hpp"
#include "replay/replayer.hpp"

namespace korvanix::headless {

namespace {

int fail(int status, const std::string& scriptPath, std::uint64_t line, const std::string& what) {
  std::fflush(stdout);
  if (line > 0) {
    platform::log("%s:%llu: %s", platform::printable(scriptPath).c_str(),
                  static_cast<unsigned long long>(line), what.c_str());
  } else {
    platform::log("%s: %s", platform::printable(scriptPath).c_str(), what.c_str());
  }
  return status;
}

// A script file read through its handle, so that it is opened without
// blocking and checked to be a regular file before a byte is read.
class ScriptFileBuffer : public std::streambuf {
 public:
  explicit ScriptFileBuffer(std::unique_ptr<platform::ReadingFile> file) : file_(std::move(file)) {}
  ScriptFileBuffer(const ScriptFileBuffer&) = delete;
  ScriptFileBuffer& operator=(const ScriptFileBuffer&) = delete;

 protected:
  int_type underflow() override {
    for (;;) {
      std::string reason;
      const std::int64_t n = file_->read(chunk_, sizeof chunk_, reason);
      // A read error ends the input, and the stream's badbit says why.
      if (n < 0) throw std::ios_base::failure(reason);
      if (n == 0) return traits_type::eof();
      setg(chunk_, chunk_, chunk_ + n);
      return traits_type::to_int_type(chunk_[0]);
    }
  }

 private:
  std::unique_ptr<platform::ReadingFile> file_;
  char chunk_[65536];
};

// The whole script, checked; 0, or the exit status of the failure.
int readScript(const std::string& scriptPath, std::vector<Command>& commands) {
  std::unique_ptr<ScriptFileBuffer> buffer;
  std::optional<std::istream> file;
  std::istream* input = &std::cin;
  if (scriptPath != "-") {
    // Without blocking: a pipe or a device named as the script is refused at
    // once instead of waiting for a writer that never comes.
    auto script = std::make_unique<platform::ReadingFile>();
    std::string reason;
    if (!script->open(scriptPath, reason)) {
      return fail(1, scriptPath, 0, "cannot read the script: " + reason);
    }
    if (script->kind() != platform::FileKind::Regular) {
      return fail(1, scriptPath, 0,
                  script->kind() == platform::FileKind::Folder
                      ? "cannot read the script: it is a folder"
                      : "cannot read the script: it is not a regular file");
    }
    buffer = std::make_unique<ScriptFileBuffer>(std::move(script));
    file.emplace(buffer.get());
    input = &*file;
  }
  ParseError error;
  if (!parseScript(*input, commands, error)) {
    if (error.unreadable) return fail(1, scriptPath, 0, error.message);
    return fail(2, scriptPath, error.line, error.message);
  }
  return 0;
}

bool writeDump(const std::string& line) {
  return std::fwrite(line.data(), 1, line.size(), stdout) == line.size() &&
         std::fputc('\n', stdout) != EOF;
}

}  // namespace

int runSessionScript(const std::string& scriptPath, const std::string& profilePath,
                     const std::string& keptPath) {
  std::vector<Command> commands;
  if (const int status = readScript(scriptPath, commands); status != 0) return status;

  headless::HeadlessPlatform machine(profilePath);
  // A play kept over the standing would put a replay where the five
  // numbers were, and the standing aside as damaged.
  if (!keptPath.empty() && platform::samePlace(keptPath, machine.defaultProfilePath())) {
    platform::log(
        "%s: --kept-play and the profile name one file: the play would be kept over "
        "the standing",
        platform::printable(keptPath).c_str());
    return 2;
  }
  // Two runs on one profile would each lose the other's plays: the second
  // is refused before anything runs.
  platform::ProfileLock lock;
  std::string error;
  if (lock.take(machine.defaultProfilePath(), error) == platform::LockResult::InUse) {
    platform::log("%s", error.c_str());
    return 1;
  }
  // Keeping a play records the run, as the window does; without, the game
  // runs on the machine itself.
  std::optional<replay::RecordedRun> run;
  std::optional<shared::KeptPlay> kept;
  if (keptPath.empty()) {
    platform::setSystem(&machine);
    app::staticInit(machine.defaultProfilePath());
    app::appStartup();
  } else {
    run.emplace(machine);
    kept.emplace(keptPath, *run);
    std::string refused;
    if (kept->startRun(machine.defaultProfilePath(), refused)) {
      // The script's clock goes on from the play's: it reads what the game does.
      machine.setClock(run->resumedTick());
      run->hand().setClockShift(0);
    }
  }

  // The loop's end runs shut-down at once; afterwards passes do nothing.
  auto onePass = [&]() {
    if (!app::app.running) return false;
    if (!app::framePass()) {
      app::appShutdown();
      return false;
    }
    if (kept) kept->afterPass(machine.tickMs());
    return true;
  };

  for (const Command& command : commands) {
    switch (command.op) {
      case Op::Tick:
        machine.setClock(command.a);
        break;
      case Op::Advance:
        machine.advanceClock(command.a);
        break;
      case Op::Tap:
        machine.postMessage(
            {platform::MessageKind::StylusDown, 0, platform::packPosition(command.a, command.b)});
        break;
      case Op::Close:
        // The window is about to take the close: the play is kept first.
        if (kept) kept->keepNow();
        machine.postMessage({platform::MessageKind::Close, 0, 0});
        break;
      case Op::Pass:
        for (std::uint32_t i = 0; i < command.a && onePass(); ++i) {
        }
        break;
      case Op::Step:
        for (std::uint32_t i = 0; i < command.a && app::app.running; ++i) {
          machine.advanceClock(command.b);
          onePass();
        }
        break;
      case Op::Dump:
        if (!writeDump(app::stateDump(machine.tickMs(), machine.soundPlaying()))) {
          platform::setSystem(nullptr);
          return fail(1, scriptPath, command.line,
                      std::string("cannot write the dump: ") + std::strerror(errno));
        }
        break;
      case Op::Shot: {
        error.clear();
        if (!machine.framePresented())
          error = "no frame has been presented yet";
        else
          shared::writeFramePng(command.path, machine.lastFrame(), error);
        if (!error.empty()) {
          platform::setSystem(nullptr);
          return fail(1, scriptPath, command.line, error);
        }
        break;
      }
    }
  }
  // The standing a save could not write is not left without a word: the
  // kept play that leads to it stays, and the run says so.
  std::string unsaved;
  const bool leftUnsaved = kept && kept->standingLeftUnsaved(unsaved);
  platform::setSystem(nullptr);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    return fail(1, scriptPath, 0, std::string("cannot write the dump: ") + std::strerror(errno));
  }
  if (leftUnsaved) platform::log("%s", unsaved.c_str());
  // A line for the player that could not be written is a failure too.
  return platform::logLost() || leftUnsaved ? 1 : 0;
}

int runReplay(const std::string& replayPath, const std::string& profilePath,
              const std::string& scriptPath, std::uint64_t dumpEvery,
              const std::string& rewritePath) {
  replay::Replay recording;
  std::string report;
  if (const int status = replay::loadAndReport(replayPath, recording, report); status != 0) {
    std::fflush(stdout);
    platform::log("%s", report.c_str());
    return status;
  }
  std::vector<Command> commands;
  if (!scriptPath.empty()) {
    if (const int status = readScript(scriptPath, commands); status != 0) return status;
    for (const Command& command : commands) {
      if (command.op != Op::Pass && command.op != Op::Dump && command.op != Op::Shot) {
        return fail(2, scriptPath, command.line,
                    "only pass, dump and shot go with a replay: the rest comes from it");
      }
    }
  }
  std::string error;
  if (!rewritePath.empty() && !platform::checkReplaceable(rewritePath, error)) {
    return fail(1, rewritePath, 0, "the replay cannot be written again: " + error);
  }
  // A replay's own folder is nobody else's; a profile named for it is
  // locked as a play's is, before anything is laid down there.
  platform::ProfileLock lock;
  if (!profilePath.empty() && lock.take(profilePath, error) == platform::LockResult::InUse) {
    platform::log("%s", error.c_str());
    return 1;
  }
  replay::ReplayProfile profile;
  if (!profile.prepare(recording, profilePath, error)) {
    return fail(1, replayPath, 0, "cannot lay down the recorded profile: " + error);
  }

  replay::Replayer player(recording, profile.path());
  // Without a shot, only the end's frame is looked at: the hour between
  // need not be drawn.
  if (std::none_of(commands.begin(), commands.end(),
                   [](const Command& command) { return command.op == Op::Shot; })) {
    player.drawOnlyTheEnd();
  }
  // Rewriting: a recorder between the game and the replay writes down
  // what the game takes, as the window's does.
  std::optional<replay::RecordingPlatform> recorder;
  if (!rewritePath.empty()) recorder.emplace(player, recording.play);
  player.start(recorder ? &*recorder : nullptr);
  auto dump = [&]() { return writeDump(app::stateDump(player.lastTick(), player.soundPlaying())); };
  bool written = true;
  auto onePass = [&]() {
    if (!player.runPass()) return false;
    if (dumpEvery > 0 && app::app.passes % dumpEvery == 0) written = dump() && written;
    return true;
  };
  for (const Command& command : commands) {
    if (command.op == Op::Pass) {
      for (std::uint32_t i = 0; i < command.a && onePass(); ++i) {
      }
    } else if (command.op == Op::Dump) {
      written = dump() && written;
    } else if (player.lastFrame() == nullptr) {
      error = "no frame has been presented yet";
    } else {
      shared::writeFramePng(command.path, player.lastFrame(), error);
    }
    if (!error.empty()) {
      player.finish();
      return fail(1, scriptPath, command.line, error);
    }
  }
  while (onePass()) {
  }
  const replay::Verdict verdict = player.finish();
  if (dumpEvery > 0) written = dump() && written;
  if (!written || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    return fail(1, replayPath, 0, std::string("cannot write the dump: ") + std::strerror(errno));
  }
  const replay::Ending& end = recording.ending;
  if (!verdict.matched) {
    return fail(3, replayPath, 0, "parts from the recording " + verdict.parting());
  }
  if (recorder &&
      !platform::replaceProfileText(rewritePath, recorder->finish(end.finished), error)) {
    return fail(1, rewritePath, 0, "the replay was not written again: " + error);
  }
  std::fflush(stdout);
  const std::string matched = verdict.note.empty()
                                  ? "the state, profile and last frame match the recording"
                                  : "the state and profile match the recording; " + verdict.note;
  platform::log(
      "%s: %llu passes replayed (%llu tick counts, %llu messages, %s): %s",
      platform::printable(replayPath).c_str(), static_cast<unsigned long long>(end.passes),
      static_cast<unsigned long long>(recording.ticks),
      static_cast<unsigned long long>(recording.messages),
      end.finished ? "to the end of the run" : "up to where the run was stopped", matched.c_str());
  return platform::logLost() ? 1 : 0;
}

}  // namespace korvanix::headless
