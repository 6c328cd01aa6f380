#include "bench/kept_hour.hpp"

#include <cstdint>

#include "app/app.hpp"
#include "game/game_record.hpp"
#include "platform/tap_latch.hpp"
#include "replay/recorder.hpp"
#include "replay/replay_profile.hpp"
#include "replay/replayer.hpp"
#include "replay/resume.hpp"

namespace korvanix::bench {

bool keptHour(const replay::Replay& hour, std::string& kept) {
  replay::ReplayProfile profile;
  std::string failure;
  std::uint64_t lastInPlay = 0;
  for (int round = 0; round < 2; ++round) {
    if (!profile.prepare(hour, {}, failure)) return false;
    app::freshProcess();
    replay::Replayer player(hour, profile.path());
    replay::RecordingPlatform recorder(player);
    // The window draws every pass, so the kept play ends on a drawn board.
    if (round == 0) player.drawOnlyTheEnd();
    player.start(&recorder);
    // The first round finds the pass, the second keeps the play there.
    while ((round == 0 || app::app.passes < lastInPlay) && player.runPass()) {
      if (round == 0 && replay::playInProgress()) lastInPlay = app::app.passes;
    }
    if (round == 1) kept = recorder.snapshot();
    player.finish();
  }
  return lastInPlay > 0;
}

}  // namespace korvanix::bench
