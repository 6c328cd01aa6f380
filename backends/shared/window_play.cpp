#include "backends/shared/window_play.hpp"

#include <optional>

#include "app/app.hpp"
#include "backends/shared/kept_play.hpp"
#include "backends/shared/kept_plays.hpp"
#include "platform/log.hpp"
#include "platform/profile_file.hpp"
#include "replay/play_list.hpp"
#include "replay/recorder.hpp"
#include "replay/resume.hpp"

namespace korvanix::shared {

int playInWindow(WindowMachine& machine, const std::string& keptPath, const std::string& recordPath,
                 const std::string& savesRefused) {
  std::string error;
  // Asked now, not after an hour of play.
  if (!recordPath.empty() && !platform::checkReplaceable(recordPath, error)) {
    platform::log("cannot record the replay: %s", platform::printable(error).c_str());
    return 1;
  }
  machine.holdCloses();
  machine.closeOnStopSignals();
  replay::RecordedRun run(machine);
  std::optional<shared::KeptPlay> kept;
  const std::string profilePath = machine.defaultProfilePath();
  // A copy that may not save never keeps a play either: the other copy owns it.
  if (savesRefused.empty() && !keptPath.empty()) {
    kept.emplace(keptPath, run);
    std::string refused;
    kept->startRun(profilePath, refused);
    if (!refused.empty()) {
      machine.tell("Korvanix - play not resumed", refused + "\n\nThe game starts at the title.");
    }
  } else {
    run.start(profilePath);
  }
  if (!savesRefused.empty()) app::record().refuseSaves(savesRefused);
  // Every run that plays is kept among the plays, asked for or not: when a
  // play ends and when the run does. A copy that may not save leaves them
  // to the copy that owns the standing.
  const std::string plays = savesRefused.empty() ? shared::playsFolder() : std::string();
  replay::PlayWatch watch;
  auto keepAmongPlays = [&](const std::string& replayText, std::uint64_t lengthMs) {
    if (!watch.played || plays.empty()) return;
    if (!shared::keepRun(plays, run.recorder(), replayText, lengthMs, watch.score, watch.ending(),
                         error)) {
      platform::log("the play was not kept among the plays: %s",
                    platform::printable(error).c_str());
    }
  };
  for (;;) {
    // Between two passes: the kept play ends with the last whole pass, and
    // the pass that takes the close comes after it.
    if (machine.closeRequested()) {
      if (kept) kept->keepNow();
      machine.closeNow();
    }
    watch.before();
    if (!app::framePass()) break;
    watch.after();
    if (kept) kept->afterPass(run.hand().clockMs());
    if (watch.playEnded) {
      std::uint64_t lengthMs = 0;
      const std::string replayText = run.recorder().snapshot(&lengthMs);
      keepAmongPlays(replayText, lengthMs);
    }
  }
  app::appShutdown();
  int status = static_cast<int>(app::app.exitCode);
  const std::string& replayText = run.recorder().finish(true);
  keepAmongPlays(replayText, run.recorder().lengthMs());
  // The standing EXIT could not save is not lost without a word: the kept
  // play that leads to it stays, and the run says so.
  if (std::string line; kept && kept->standingLeftUnsaved(line)) {
    platform::log("%s", line.c_str());
    status = 1;
  }
  if (recordPath.empty()) return status;
  if (!platform::replaceProfileText(recordPath, replayText, error)) {
    platform::log("the replay was not saved: %s", error.c_str());
    return 1;
  }
  return status;
}

}  // namespace korvanix::shared
