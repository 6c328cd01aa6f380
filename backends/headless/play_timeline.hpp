// Moments of a recorded play as the command line names them, on the play's
// timeline (replay/play_timeline.hpp).
#pragma once
#include <cstdint>
#include <string>

#include "replay/play_timeline.hpp"

namespace korvanix::headless {

// The timing lives with the replay, shared with the page's videos.
using replay::CaptureScreen;
using replay::DISPLAY_RATE;
using replay::PlayClock;
using replay::PlayTimeline;
using replay::SoundChange;
using replay::timePlay;

// A moment of a play as given on the command line: SS or MM:SS (seconds
// with up to three decimals), or #P, the moment pass P's frame went up.
// False with the reason.
bool parseMoment(const std::string& text, const PlayTimeline& timeline, std::uint64_t& ms,
                 std::string& error);

}  // namespace korvanix::headless
