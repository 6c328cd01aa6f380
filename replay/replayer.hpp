// Plays a replay back: a platform that hands the game the recorded tick
// counts and messages, pass for pass, notes the first pass where the game
// asks for something the recording does not hold there, and at the end
// holds the run's state, profile and last frame against the recording's.
#pragma once
#include <cstdint>
#include <string>

#include "platform/platform.hpp"
#include "replay/replay_file.hpp"

namespace korvanix::replay {

// Whether a frame drawn now can be held to one recorded with `art`; if not,
// the line that says why.
bool sameArt(std::uint32_t art, std::string& why);

struct Verdict {
  bool matched = false;
  // Where the runs part: one pass, or somewhere after `fromPass` (the last
  // state that still matched) up to `pass`.
  std::uint64_t fromPass = 0;
  std::uint64_t pass = 0;
  std::string reason;
  // A matched run's one remark: its last frame, drawn by other art than
  // the recording's, was not compared.
  std::string note;

  // "at pass N: reason", or "between pass A and pass B: reason".
  std::string parting() const;
};

class Replayer final : public platform::Platform {
 public:
  // `profilePath` holds the recording's starting profile already (the
  // backend lays it down). `screen`, when given, shows the frames and plays
  // the sound (a window to watch in); without it they stay here. A recorded
  // close or quit ends the watched run only, never the screen's window.
  Replayer(const Replay& replay, std::string profilePath, platform::Platform* screen = nullptr);

  // Becomes the system (or makes `system`, which passes everything on to
  // this replayer, the system), builds the game record and starts the game up.
  void start(platform::Platform* system = nullptr);
  // One recorded pass; false once the replay is over (all passes run, the
  // loop ended, or the runs parted).
  bool runPass();
  // Draws only the frames the end is checked on, the last two passes (a
  // pass that takes the quit draws nothing): no title, game-over or board
  // frame before them; for a replay nobody watches.
  void drawOnlyTheEnd() { onlyTheEnd_ = true; }
  // The shut-down, then the comparison with the recording's end.
  Verdict finish();
  // Whether the runs parted, and where: for a run that goes on after the
  // replay without a shut-down (a kept play brought back).
  bool parted() const { return parted_; }
  const Verdict& partingSoFar() const { return verdict_; }

  // The tick count the next pass reads first, when it reads one: a window
  // waits for it to keep the recorded pace.
  bool nextPassTick(std::uint32_t& tick) const;
  // What a dump shows: the last tick count handed out, the sound.
  std::uint32_t lastTick() const { return lastTick_; }
  bool soundPlaying() const { return soundPlaying_; }
  const std::uint16_t* lastFrame() const { return lastFrame_; }
  // A watcher's click or close in the window, or a key the backend saw.
  bool stopRequested() const { return stopRequested_; }
  void requestStop() { stopRequested_ = true; }

  // Where the replay stands between two passes, everything but the game's
  // own state: put back with that state, the replay goes on from there.
  struct Position {
    std::size_t record = 0;
    std::uint32_t inRecord = 0;
    std::uint64_t pass = 0;
    const Record* passRecord = nullptr;
    std::uint32_t passIndex = 0;
    std::uint32_t passDelta = 0;
    std::size_t cursor = 0;
    std::uint32_t passTicks = 0;
    std::uint32_t ticksServed = 0;
    bool messageWaiting = false;
    platform::Message passMessage;
    std::size_t runMessage = 0;
    std::uint32_t lastTick = 0;
    bool soundPlaying = false;
    std::uint64_t lastGoodCheck = 0;
    std::uint64_t chain = FNV_OFFSET;
    bool parted = false;
    bool over = false;
    Verdict verdict;
  };
  Position position() const;
  // How many tick counts the pass just played read in the recording.
  std::uint32_t passTicks() const { return passTicks_; }
  // The first tick count the pass just played read (when it read one).
  std::uint32_t passFirstTick() const { return firstTick_; }
  // Back (or on) to `at`; the screen's sound follows. The frame stays until
  // the next pass draws one.
  void moveTo(const Position& at);
  // The watcher's keys and clicks go to the backend, not to this replayer:
  // the screen's messages are no longer taken here.
  void leaveInputToWatcher() { pollScreen_ = false; }

  std::uint32_t tickMs() override;
  // The recorded tick counts already hold every wait; since version 3 the
  // reading a wait ended on too, and a wait that would end early parts.
  void spinUntil(std::uint32_t startMs, std::uint32_t waitMs) override {
    spinEndMs(startMs, waitMs);
  }
  std::uint32_t spinEndMs(std::uint32_t startMs, std::uint32_t waitMs) override;
  bool createWindow(const char* title, platform::WindowProcedure procedure) override;
  bool pollMessage(platform::Message& out) override;
  // The quit the window posts when it goes is in the recording already.
  void postMessage(const platform::Message& /*message*/) override {}
  void defaultHandling(const platform::Message& message) override;
  void present(const std::uint16_t* pixels) override;
  void startLoopingSound() override;
  void stopSound() override;
  std::string defaultProfilePath() override { return profilePath_; }
  void profileWritten() override {
    if (screen_ != nullptr) screen_->profileWritten();
  }

 private:
  void enterPass();
  void part(std::uint64_t pass, std::string reason);
  std::uint32_t nextDelta();
  // The difference of a one-tick pass of a run: escaped ones take the next
  // of their record's differences at `cursor`, coded ones the word there.
  std::uint32_t runDelta(const Record& record, std::uint32_t index, std::size_t& cursor) const;
  // The tables of a Coded record's code, built once for a run of its lines.
  const PrefixCode& codeOf(const Record& record) const;

  const Replay& replay_;
  std::string profilePath_;
  platform::Platform* screen_;
  platform::WindowProcedure procedure_ = nullptr;

  std::size_t record_ = 0;      // the next record to play
  std::uint32_t inRecord_ = 0;  // passes of it already played
  std::uint64_t pass_ = 0;      // the pass being played
  const Record* passRecord_ = nullptr;
  std::uint32_t passIndex_ = 0;  // which of its record's passes
  std::uint32_t passDelta_ = 0;  // a run's pass: its one difference
  std::size_t cursor_ = 0;       // the current run's next escaped difference or code word
  std::uint32_t passTicks_ = 0;
  std::uint32_t ticksServed_ = 0;
  bool messageWaiting_ = false;
  platform::Message passMessage_;  // what the pass takes, while messageWaiting_
  std::size_t runMessage_ = 0;     // the next of the replay's t line taps

  std::uint32_t lastTick_ = 0;
  std::uint32_t firstTick_ = 0;
  bool soundPlaying_ = false;
  const std::uint16_t* lastFrame_ = nullptr;
  mutable PrefixCode code_;
  mutable std::uint32_t codeIndex_ = UINT32_MAX;
  std::uint64_t lastGoodCheck_ = 0;
  std::uint64_t chain_ = FNV_OFFSET;  // the passes' states since the last check
  bool parted_ = false;
  bool onlyTheEnd_ = false;
  bool over_ = false;
  bool stopRequested_ = false;
  bool pollScreen_ = true;
  Verdict verdict_;
};

}  // namespace korvanix::replay
