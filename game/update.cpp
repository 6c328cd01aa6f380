// One frame of the rules, in its fixed order. Each step sees the state the
// steps before it left.
#include "game/game_record.hpp"

namespace korvanix::game {

std::int32_t GameRecord::update(std::int32_t dtMs) {
  (void)dtMs;
  // 1. CPU level from the score.
  // 2. Page gate (pause and help pages take the tap).
  // 3. Clocks.
  // 4. Host loss.
  // 5. Pruning of the bounced link.
  // 6. Trace countdown; may lose the play.
  // 7. Spawn interval.
  // 8. Spawn.
  // 9. Selection and the tapped command; EXIT leaves here.
  // 10. Crack and transfer progress.
  // 11. Money drain and the frame's result.
  return RESULT_GO_ON;
}

}  // namespace korvanix::game
