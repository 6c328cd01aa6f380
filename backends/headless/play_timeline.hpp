// When each pass of a recorded play was on screen, from its recorded clock:
// what a video of the play, or a picture of one moment, is cut by.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.hpp"
#include "replay/replay_file.hpp"

namespace korvanix::headless {

// A pass's frame may stay up at most this long, times the passes that read
// no clock before it: a longer gap is a machine put to sleep, not play.
inline constexpr std::uint64_t LONGEST_PASS_MS = 10'000;
// Passes after the last clock reading keep the window's pace.
inline constexpr std::uint64_t DISPLAY_RATE = 60;

struct SoundChange {
  std::uint64_t atMs = 0;
  bool on = false;  // on: the loop starts again from its start
};

struct PlayTimeline {
  // passMs[p - 1]: when pass p's frame went up, from the start of the run.
  std::vector<std::uint64_t> passMs;
  std::vector<SoundChange> sound;
  std::uint64_t lengthMs() const { return passMs.empty() ? 0 : passMs.back(); }
  // The last pass whose frame is up at `ms` (0: none yet).
  std::uint64_t passAt(std::uint64_t ms) const;
};

// The screen a replay is played onto for a video: it notes each frame
// presented and each time the sound starts or stops, with the pass.
class CaptureScreen final : public platform::Platform {
 public:
  std::uint32_t tickMs() override { return 0; }
  void spinUntil(std::uint32_t /*startMs*/, std::uint32_t /*waitMs*/) override {}
  bool createWindow(const char* title, platform::WindowProcedure procedure) override;
  void defaultHandling(const platform::Message& message) override;
  void present(const std::uint16_t* pixels) override { frame_ = pixels; }
  void startLoopingSound() override;
  void stopSound() override;
  std::string defaultProfilePath() override { return {}; }

  // The frame presented since the last call, or nullptr.
  const std::uint16_t* takeFrame() { return std::exchange(frame_, nullptr); }
  struct Change {
    std::uint64_t pass;
    bool on;
  };
  const std::vector<Change>& soundChanges() const { return changes_; }

 private:
  platform::WindowProcedure procedure_ = nullptr;
  const std::uint16_t* frame_ = nullptr;
  std::vector<Change> changes_;
};

// Replays `recording` without drawing to time its passes. Each pass's time
// is its last clock reading (a host's draws spin the clock within a pass);
// passes that read none (the title, the game-over page) are spread evenly up
// to the next pass's first reading. False with the reason when the replay
// parts from the recording.
bool timePlay(const replay::Replay& recording, PlayTimeline& timeline, std::string& error);

// A moment of a play as given on the command line: SS or MM:SS (seconds
// with up to three decimals), or #P, the moment pass P's frame went up.
// False with the reason.
bool parseMoment(const std::string& text, const PlayTimeline& timeline, std::uint64_t& ms,
                 std::string& error);

}  // namespace korvanix::headless
