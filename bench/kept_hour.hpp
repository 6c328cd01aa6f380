// The recorded hour as a kept play, for the figures of resuming it: in the
// window's benchmark and, written out by korvanix_kept_hour, in the page's.
#pragma once
#include <string>

#include "replay/replay_file.hpp"

namespace korvanix::bench {

// The run so far at the last pass of the hour's last play, as the window
// keeps it when closed there; false when the hour holds no play.
bool keptHour(const replay::Replay& hour, std::string& kept);

}  // namespace korvanix::bench
