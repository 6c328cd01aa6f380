// When each pass of a recorded play was on screen, from its recorded clock,
// and the frames on screen at given moments: what a video of the play, or a
// picture of one moment, is cut by, whichever backend makes it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.hpp"
#include "replay/replay_file.hpp"
#include "replay/replay_profile.hpp"
#include "replay/replayer.hpp"

namespace korvanix::replay {

// The one clock of a recorded play: when each pass's frame went up, from
// the start of the run. The strip, --from/--to, --shot-at, the kept plays'
// lengths and every video agree on it.
//
// A pass that reads the clock went up at its last reading (a host's draws
// spin the clock within a pass). Passes that read none (the title, the
// game-over page) are spread evenly up to the next reading, or go at the
// display's pace after the last one. A gap longer than the passes since
// could take at that pace, by more than LONGEST_GAP_MS, is a machine put to
// sleep or stopped, not play: it takes that pace instead.
inline constexpr std::uint32_t LONGEST_GAP_MS = 2000;
// A pass's own draws wait at most this long: longer is a stall too.
inline constexpr std::uint32_t LONGEST_SPIN_MS = 20'000;
// The display's pace, passes a second.
inline constexpr std::uint64_t DISPLAY_RATE = 60;

// How long `passes` take at the display's pace, in whole milliseconds.
inline constexpr std::uint64_t pacedMs(std::uint64_t passes) {
  return passes * 1000 / DISPLAY_RATE;
}

// Places passes on the clock one by one, as a run records them or a replay
// plays them: with `times`, each pass's moment is written there (idle ones
// once the next reading places them, or by finish()); without, only the
// length is kept, for a run that records itself.
class PlayClock {
 public:
  explicit PlayClock(std::vector<std::uint32_t>* times = nullptr) : times_(times) {}

  // `count` passes that read no clock.
  void idlePasses(std::uint64_t count);
  // A pass that read the clock, first and last.
  void readingPass(std::uint32_t firstTick, std::uint32_t lastTick);
  // A pass as a replay or a recording reports it.
  void pass(std::uint32_t ticksRead, std::uint32_t firstTick, std::uint32_t lastTick) {
    if (ticksRead == 0) {
      idlePasses(1);
    } else {
      readingPass(firstTick, lastTick);
    }
  }
  // Places the idle passes since the last reading, at the display's pace.
  void finish();
  // The moment of the last pass so far, idle ones at the display's pace.
  std::uint64_t lengthMs() const { return lastMs_ + pacedMs(idle_); }

 private:
  std::vector<std::uint32_t>* times_;
  std::uint64_t lastMs_ = 0;    // when the last reading pass went up
  std::uint32_t lastTick_ = 0;  // its last reading
  bool haveReading_ = false;
  std::uint64_t idle_ = 0;  // passes since it, which read no clock
};

struct SoundChange {
  std::uint64_t atMs = 0;
  bool on = false;  // on: the loop starts again from its start
};

struct PlayTimeline {
  // passMs[p - 1]: when pass p's frame went up, from the start of the run
  // (held to 32 bits, some 49 days: far past the longest replay).
  std::vector<std::uint32_t> passMs;
  std::vector<SoundChange> sound;
  std::uint64_t lengthMs() const { return passMs.empty() ? 0 : passMs.back(); }
  // The moment of pass `pass` (0 for none yet).
  std::uint64_t timeAt(std::uint64_t pass) const {
    return pass == 0 || passMs.empty() ? 0
                                       : passMs[std::min<std::uint64_t>(pass, passMs.size()) - 1];
  }
  // The last pass whose frame is up at `ms` (0: none yet).
  std::uint64_t passAt(std::uint64_t ms) const;
  // Whether the sound plays at `ms`.
  bool soundOnAt(std::uint64_t ms) const;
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

// A recording played again from nothing onto a CaptureScreen, its profile
// in a folder of its own. The game's state is the replay's from start() on.
class CapturedRun {
 public:
  // False with the reason when the profile cannot be laid down.
  bool start(const Replay& recording, bool onlyTheEnd, std::string& error);
  Replayer& player() { return *player_; }
  CaptureScreen& screen() { return screen_; }

 private:
  ReplayProfile profile_;
  CaptureScreen screen_;
  std::optional<Replayer> player_;
};

// A moment of a play as the command line and the page name it: SS or
// MM:SS (seconds with up to three decimals), or #P, the moment pass P's
// frame went up. False with the reason.
bool parseMoment(const std::string& text, const PlayTimeline& timeline, std::uint64_t& ms,
                 std::string& error);

// Replays `recording` without drawing to time its passes on the play's
// clock (PlayClock). False with the reason when the replay parts from the
// recording.
bool timePlay(const Replay& recording, PlayTimeline& timeline, std::string& error);

// Plays a timed recording again and gives the frame on screen at moments
// asked in increasing order: the one the last pass whose frame was up by
// then presented (black before any). Passes long before the first moment
// are not drawn.
class PlayFrames {
 public:
  // `recording` and `timeline` outlive this.
  bool start(const Replay& recording, const PlayTimeline& timeline, std::uint64_t firstMs,
             std::string& error);
  // 240 x 320 RGB565, valid until the next call; `fresh` says whether it
  // differs from the one given before (the first always does).
  const std::uint16_t* frameAt(std::uint64_t ms, bool& fresh);
  bool anyFrame() const { return anyFrame_; }
  // The replay's shut-down; the game's state is then the replay's end.
  void finish();
  ~PlayFrames() { finish(); }

 private:
  CapturedRun run_;
  const PlayTimeline* timeline_ = nullptr;
  std::vector<std::uint16_t> held_;
  std::uint64_t passesRun_ = 0;
  std::uint64_t firstDrawn_ = 0;
  bool over_ = false;
  bool fresh_ = true;
  bool anyFrame_ = false;
  bool started_ = false;
};

}  // namespace korvanix::replay
