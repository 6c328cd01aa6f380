// The browser backend: the tick count from the page's clock (stopped while
// the page is hidden, as the handheld's stopped while it was off), a message queue
// fed by the canvas's mouse and touch events, the frame put on a 240 x 320
// canvas, the background loop through Web Audio and the profile kept in the
// browser's persistent storage.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.hpp"
#include "res/layout.hpp"

namespace korvanix::web {

using platform::Message;
using platform::MessageKind;
using platform::Platform;
using platform::WindowProcedure;
using res::SCREEN_HEIGHT;
using res::SCREEN_WIDTH;

// Where the profile lives inside the page's file system; the folder is
// backed by the browser's IndexedDB.
inline constexpr const char* WEB_PROFILE_FOLDER = "/profile";

// A profile is five numbers: a stored file larger than this is no profile of
// ours. It is moved aside, and only its first this many bytes are read.
inline constexpr std::size_t STORED_FILE_LIMIT = std::size_t{64} << 10;

// The play in progress, kept beside the profile whenever the page may be
// lost, so the next load goes on with it.
inline constexpr const char* WEB_KEPT_PLAY = "/profile/kept.replay";
// An hour of play keeps under 100 KB: a stored kept play may be this large
// (the watch's bound), read whole; past it, it is treated as the profile is.
inline constexpr std::size_t STORED_KEPT_LIMIT = std::size_t{4} << 20;
// Some four and a half hours of play: what a kept play may hold for the
// page to bring it back at its load (an hour takes under a second).
inline constexpr std::uint64_t MOST_PASSES_BROUGHT_BACK = 1'000'000;
// Some 28 hours: watching holds the play's clock and a snapshot every 1024
// passes, some 7 bytes a pass, which must fit the page's memory.
inline constexpr std::uint64_t MOST_PASSES_WATCHED = 6'000'000;
// Every play, kept as the window keeps them (replay/play_list.hpp); each
// play's replay may be as large as the kept play.
inline constexpr const char* WEB_PLAYS = "/profile/plays";

// A press at (cssX, cssY) CSS pixels from the top left of the canvas drawn
// cssWidth x cssHeight: the screen pixel under it, or false when the press
// lies outside the picture.
bool screenPosition(double cssX, double cssY, double cssWidth, double cssHeight, int& x, int& y);

class WebPlatform final : public Platform {
 public:
  WebPlatform();

  std::uint32_t tickMs() override;
  // The tick count as tickMs() gives it, for the page's own look (the dump,
  // the keeping's half minute) without counting as the game's reading.
  std::uint32_t peekTickMs() const;
  // The random draw really waits here, as on the handheld: the tab's one
  // thread spins and no frame is drawn meanwhile.
  void spinUntil(std::uint32_t startMs, std::uint32_t waitMs) override;

  bool createWindow(const char* title, WindowProcedure procedure) override;
  // A tab has no window to close: nothing reaches here that needs handling.
  void defaultHandling(const Message& /*message*/) override {}

  // Uploads the frame only when it differs from the last one shown: a still
  // screen costs the page no canvas work (and a phone no battery).
  void present(const std::uint16_t* pixels) override;
  // The canvas may have lost what it showed (shown again, resized, its
  // context restored): the next frame is uploaded whatever it holds.
  void presentAgain() { presentAgain_ = true; }

  void startLoopingSound() override;
  void stopSound() override;

  std::string defaultProfilePath() override;
  void profileWritten() override;
  // Logs the line and shows it to the player beside the canvas.
  void profileNotSaved(const std::string& message) override;

  // The page was hidden or shown again: while hidden the tick count stands
  // still, at the game's last reading (where a kept play ends), and the
  // sound is silent.
  void setHidden(bool hidden);
  bool hidden() const { return hidden_; }
  // The tick count stands still as while hidden, the sound going on: the
  // game waits for something the page fetches, and no time of the rules'
  // goes by meanwhile.
  void holdClock(bool held);

  // Writes the profile folder through to the browser's storage.
  void storeFolder();

  // The screen goes dark, as the handheld switched off: a tap or a key
  // calls `wake` instead of reaching the game, until switchOn().
  void switchOff(void (*wake)());
  void switchOn();
  bool switchedOff() const { return wake_ != nullptr; }

  // Called from the canvas's event handlers.
  void stylusDown(int x, int y);
  // A key pressed (its name as the browser gives it, "h" or "F1"): during a
  // play a board key taps the middle of its button, as in the window.
  // False for a key the page leaves to the browser.
  bool keyDown(const char* key, bool repeat);

  bool soundWanted() const { return soundWanted_; }
  std::uint64_t framesPresented() const { return framesPresented_; }
  // Every frame the game offered, shown or not: one per pass.
  std::uint64_t framesOffered() const { return framesOffered_; }
  std::uint64_t stylusDowns() const { return stylusDowns_; }
  std::size_t queuedMessages() const { return pendingMessages(); }

 private:
  bool clockStopped() const { return hidden_ || held_; }
  void clockStoppedOrGoes(bool wasStopped);

  std::array<std::uint8_t, static_cast<std::size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT * 4> rgba_{};
  std::array<std::uint16_t, static_cast<std::size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT> shown_{};
  bool presentAgain_ = true;  // nothing is on the canvas yet
  bool soundWanted_ = false;
  bool hidden_ = false;
  bool held_ = false;          // holdClock()
  double stoppedSinceMs_ = 0;  // the page's clock when it stopped
  double asleepMs_ = 0;        // all the time the clock has stood still
  double lastReadMs_ = -1;     // the page's clock at the game's last reading
  void (*wake_)() = nullptr;   // while switched off
  bool listening_ = false;     // the canvas's and the keys' listeners added
  std::uint64_t framesPresented_ = 0;
  std::uint64_t framesOffered_ = 0;
  std::uint64_t stylusDowns_ = 0;
};

}  // namespace korvanix::web
