// Records a run: a platform around the real one that passes everything on
// and keeps, in the replay text, each tick count and message the game took.
// It never waits and never touches a file; the backend writes the text.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "replay/play_timeline.hpp"
#include "replay/replay_file.hpp"

namespace korvanix::replay {

// A check of the state every this many passes (half a minute of play), so a
// replay that parts from its recording is caught near where it happened.
inline constexpr std::uint64_t CHECK_EVERY = 2000;

// A prefix code of tick differences as the recorder writes it: the
// differences in increasing order, each with its word's length and bits.
struct PrefixWords {
  std::vector<std::uint32_t> values;
  std::vector<std::uint32_t> lengths;
  std::vector<std::uint32_t> words;
  std::size_t size = 0;

  // The index of `value`, or `size` when the code has no word for it.
  std::size_t find(std::uint32_t value) const;
};

class RecordingPlatform final : public platform::Platform {
 public:
  // Reads the profile the game is about to start from: build it before the
  // game record. `play` names the play the run records (a resumed one
  // keeps its name), or none.
  explicit RecordingPlatform(platform::Platform& machine, PlayIdentity play = {});

  std::uint32_t tickMs() override;
  // A random draw's busy wait: the tick count it ended on is kept with the
  // pass's readings, so a replay whose wait would end early parts there.
  void spinUntil(std::uint32_t startMs, std::uint32_t waitMs) override {
    noteTick(machine_.spinEndMs(startMs, waitMs));
  }
  std::uint32_t spinEndMs(std::uint32_t startMs, std::uint32_t waitMs) override {
    const std::uint32_t end = machine_.spinEndMs(startMs, waitMs);
    noteTick(end);
    return end;
  }
  bool createWindow(const char* title, platform::WindowProcedure procedure) override {
    return machine_.createWindow(title, procedure);
  }
  bool pollMessage(platform::Message& out) override;
  void postMessage(const platform::Message& message) override { machine_.postMessage(message); }
  void defaultHandling(const platform::Message& message) override {
    machine_.defaultHandling(message);
  }
  void present(const std::uint16_t* pixels) override {
    lastFrame_ = pixels;  // the surface keeps them until its next frame
    machine_.present(pixels);
  }
  void startLoopingSound() override {
    soundPlaying_ = true;
    machine_.startLoopingSound();
  }
  void stopSound() override {
    soundPlaying_ = false;
    machine_.stopSound();
  }
  std::string defaultProfilePath() override { return machine_.defaultProfilePath(); }
  void profileWritten() override { machine_.profileWritten(); }
  void profileNotSaved(const std::string& message) override { machine_.profileNotSaved(message); }

  // The replay of the run so far, closed with its end line: `finished` when
  // the loop ended by itself, not when the run was stopped from outside.
  // Call it between passes, after the shut-down.
  const std::string& finish(bool finished);
  // The replay of the run so far as if it were stopped from outside now,
  // while the recording goes on: a page saves one without ending the play.
  // `lengthMs`, when given, gets its length on the play's clock.
  std::string snapshot(std::uint64_t* lengthMs = nullptr) const;
  // The length of the run recorded so far on the play's clock; after
  // finish(), the whole replay's, as a replay of it times it.
  std::uint64_t lengthMs() const { return clock_.lengthMs(); }
  const PlayIdentity& play() const { return play_; }

 private:
  void enterPass();
  // Keeps one reading of the tick count in the pass.
  void noteTick(std::uint32_t tick);
  void closePass();
  void flushIdle();
  void flushEven();
  std::size_t packStretches(bool write);
  void appendPacked(std::size_t start, std::size_t end, std::uint32_t low, std::uint32_t width,
                    bool escaped);
  void buildBlockCode();
  std::size_t codedCharacters(const PrefixWords& code) const;
  void appendCoded(bool sameCode);
  void writeTaps(std::size_t start, std::size_t end);
  void writeCheck();
  void appendNumber(std::uint64_t value);

  platform::Platform& machine_;
  PlayIdentity play_;
  std::string text_;
  std::uint64_t pass_ = 0;  // the pass being recorded, 0 before the first
  bool hasMessage_ = false;
  platform::Message message_;
  std::uint32_t passTicks_ = 0;
  std::uint32_t firstDelta_ = 0;
  std::uint32_t firstTick_ = 0;
  std::uint32_t lastTick_ = 0;
  PlayClock clock_;
  std::uint64_t idlePasses_ = 0;
  std::array<std::uint32_t, CHECK_EVERY> evenDeltas_{};  // passes of one tick each, waiting
  std::size_t evenCount_ = 0;
  // Taps taken in waiting passes, each with the pass's place among them:
  // written as t lines before the line that holds the pass.
  struct WaitingTap {
    std::size_t index = 0;
    platform::Message message;
  };
  std::vector<WaitingTap> taps_;
  std::size_t tapCount_ = 0;
  PrefixWords blockCode_;               // a code made for the waiting passes
  PrefixWords lastCode_;                // the last h line's, which the next may take again
  std::vector<std::uint32_t> scratch_;  // room for making a code, so making one allocates nothing
  std::uint64_t textDigest_ = 0;
  std::uint64_t chain_ = FNV_OFFSET;  // the passes' states since the last check
  std::size_t digestedBytes_ = 0;
  const std::uint16_t* lastFrame_ = nullptr;
  bool soundPlaying_ = false;
};

}  // namespace korvanix::replay
