// A run of the game that records itself from its start, so that the play in
// progress can be kept at any moment (the recording so far) and brought back
// at the next start: the kept recording replayed to its last pass, then the
// live machine from the pass after, as if the machine had only slept.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.hpp"
#include "replay/recorder.hpp"
#include "replay/replay_file.hpp"
#include "replay/replayer.hpp"

namespace korvanix::replay {

// Between the recorder and the machines: a replayer's recorded passes while
// a kept play catches up, then the live machine, its clock shifted so that
// the game's next reading goes on from the last replayed one.
class HandOver final : public platform::Platform {
 public:
  explicit HandOver(platform::Platform& live) : live_(live) {}

  // Passes everything to `player` until goLive().
  void follow(Replayer& player) { player_ = &player; }
  // From now on the live machine: the window made, the sound as the game
  // left it, the last frame shown, no time passed: the game's first live
  // reading comes one frame after the last replayed one, however long the
  // window took to come back.
  void goLive();
  // Back to the live machine as it is, showing nothing: a kept play refused.
  void letGo() {
    player_ = nullptr;
    haveWindow_ = false;
    shiftMs_ = 0;
  }
  // The live clock read as the game reads it: live + shift (a clock that
  // is the game's already, as a script's, is not moved).
  void setClockShift(std::uint32_t shiftMs) {
    shiftMs_ = shiftMs;
    rebasePending_ = false;
  }
  bool following() const { return player_ != nullptr; }
  // What the game's clock reads ahead of the live one (once live).
  std::uint32_t clockShift() const { return shiftMs_; }
  // The game's clock for the backend's own use (when to keep the play):
  // reading it never counts as the game's first live reading.
  std::uint32_t clockMs() { return live_.tickMs() + shiftMs_; }

  std::uint32_t tickMs() override;
  void spinUntil(std::uint32_t startMs, std::uint32_t waitMs) override;
  std::uint32_t spinEndMs(std::uint32_t startMs, std::uint32_t waitMs) override;
  bool createWindow(const char* title, platform::WindowProcedure procedure) override;
  bool pollMessage(platform::Message& out) override;
  void postMessage(const platform::Message& message) override;
  void defaultHandling(const platform::Message& message) override;
  void present(const std::uint16_t* pixels) override;
  void startLoopingSound() override;
  void stopSound() override;
  std::string defaultProfilePath() override;
  void profileWritten() override;
  // What the replayed part could not save was told when it was played.
  void profileNotSaved(const std::string& message) override {
    if (player_ == nullptr) live_.profileNotSaved(message);
  }

 private:
  platform::Platform& live_;
  Replayer* player_ = nullptr;
  std::uint32_t shiftMs_ = 0;
  // Resumed: the shift is set when the game first reads the live clock.
  bool rebasePending_ = false;
  std::uint32_t resumedTick_ = 0;
  void rebase();
  bool haveWindow_ = false;
  const char* title_ = nullptr;
  platform::WindowProcedure procedure_ = nullptr;
};

class RecordedRun {
 public:
  explicit RecordedRun(platform::Platform& live) : hand_(live) {}
  RecordedRun(const RecordedRun&) = delete;
  RecordedRun& operator=(const RecordedRun&) = delete;
  ~RecordedRun();

  // Brings the kept play back on the profile at `profilePath`, which the
  // backend has found to hold the standing the play was kept with. The
  // recording is replayed on a copy of its starting profile (a play lost
  // or left before the kept one saved the standing on the way), drawing
  // only its last frames; the real file is never written. Then the game
  // goes on with the live machine and the recording with it, one replay.
  // False with the reason when the replay parts or does not end as kept:
  // the game is then left at nothing, for start().
  bool resume(const Replay& kept, const std::string& profilePath, std::string& reason);
  // A fresh start on the live machine, at the title page.
  void start(const std::string& profilePath);

  RecordingPlatform& recorder() { return *recorder_; }
  HandOver& hand() { return hand_; }
  // The last tick the replayed part handed the game.
  std::uint32_t resumedTick() const { return resumedTick_; }

 private:
  void stop();

  HandOver hand_;
  std::optional<RecordingPlatform> recorder_;
  std::uint32_t resumedTick_ = 0;
};

// A play that begins now, under a name of its own.
PlayIdentity newPlayIdentity();

// Between passes: a play is on the board and the loop goes on; what a
// closing window would lose.
bool playInProgress();

}  // namespace korvanix::replay
