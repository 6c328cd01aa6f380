// What the window's theatre says about the replay it shows: the line it
// holds the end with, and the events a jump lands on. Read from the
// session alone, no SDL, so it is tested without a window.
#pragma once
#include <cstdint>
#include <string>

#include "replay/replay_session.hpp"

namespace korvanix::shared {

// The line the end is held with: how the play ended (as the kept plays tell
// it); that the recording stopped with the run still going (an unfinished
// replay, a kept play); or where the run parts from its recording.
std::string endingLine(const replay::ReplaySession& session, bool finished);

// The events of the pass the session stands at, named ("login, a host
// appears"), with the time; empty when none happened there.
std::string eventsHere(const replay::ReplaySession& session);

}  // namespace korvanix::shared
