#include "replay/theatre_controls.hpp"

#include <algorithm>

#include "replay/replay_session.hpp"

namespace korvanix::replay {

const TheatreKey* theatreKeyFor(std::string_view key, bool shift, bool ctrl) {
  const TheatreKey* plain = nullptr;
  const TheatreKey* shifted = nullptr;
  for (const TheatreKey& entry : THEATRE_KEYS) {
    if (entry.key != key) continue;
    if (entry.ctrl) {
      if (ctrl) return &entry;
    } else if (entry.shift) {
      shifted = &entry;
    } else {
      plain = &entry;
    }
  }
  return shift && shifted != nullptr ? shifted : plain;
}

bool applyTheatreControl(ReplaySession& session, TheatreControl control, std::int64_t value) {
  switch (control) {
    case TheatreControl::PauseOrGoOn:
      session.togglePause();
      return true;
    case TheatreControl::Slower:
      session.slower();
      return true;
    case TheatreControl::Faster:
      session.faster();
      return true;
    case TheatreControl::StepOn:
      session.stepForward();
      return true;
    case TheatreControl::StepBack:
      session.stepBack();
      return true;
    case TheatreControl::SeekBy:
      session.seekBy(value);
      return true;
    case TheatreControl::ToStart:
      session.seekToStart();
      return true;
    case TheatreControl::ToEnd:
      session.seekToEnd();
      return true;
    case TheatreControl::EventBefore:
      return session.previousEvent();
    case TheatreControl::EventAfter:
      return session.nextEvent();
    case TheatreControl::ToTime:
      session.seekToTime(
          static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, UINT32_MAX)));
      return true;
    case TheatreControl::ToPass:
      session.seekToPass(static_cast<std::uint64_t>(std::max<std::int64_t>(value, 0)));
      return true;
    case TheatreControl::Leave:
      break;
  }
  return false;
}

}  // namespace korvanix::replay
