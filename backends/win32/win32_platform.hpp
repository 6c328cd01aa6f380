// The Windows backend: one resizable window of the system's own
// (platform/native_window) showing the 240 x 320 screen enlarged by a
// whole number, never smoothed; the left mouse button (and what Windows
// makes of a touch or a pen) as the stylus, the system's tick count as the
// game's. Minimised, it sleeps on the message queue with the game's clock
// stopped; idle, it presents nothing and waits on the queue for the next
// display frame; keys tap the board's buttons.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "backends/shared/display_math.hpp"
#include "backends/shared/settings.hpp"
#include "backends/shared/window_play.hpp"
#include "platform/native_window.hpp"
#include "platform/platform.hpp"
#include "platform/wave_sound.hpp"

namespace korvanix::win32 {

using namespace shared;

using platform::WindowKey;

class Win32Platform final : public shared::WindowMachine, platform::WindowListener {
 public:
  explicit Win32Platform(std::string profilePath = {});
  ~Win32Platform() override;
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  // Makes the window (hidden until createWindow), its client area `size`;
  // false with the system's reason in `error`.
  bool open(const char* title, WindowSize size, bool fullscreen, std::string& error);
  // Decodes the background sound and opens the wave device. Without them
  // the game plays silent, after one line on standard error.
  void openAudio();

  // The system's tick count less the time spent asleep (minimised).
  std::uint32_t tickMs() override { return platform::systemTickMs() - sleptMs_; }
  void spinUntil(std::uint32_t startMs, std::uint32_t waitMs) override;

  bool createWindow(const char* title, platform::WindowProcedure procedure) override;
  bool pollMessage(platform::Message& out) override;
  void defaultHandling(const platform::Message& message) override;

  void present(const std::uint16_t* pixels) override;

  void startLoopingSound() override;
  void stopSound() override;

  std::string defaultProfilePath() override;
  void profileNotSaved(const std::string& message) override;

  DesktopSettings windowSettings();
  void setVolume(int percent);

  // The console's Ctrl+C and its close, a log-off and a shut-down close
  // the window as its close button does.
  void closeOnStopSignals() override;

  // Watching a replay: `rows` more rows below the picture, the window grown
  // by them.
  bool showStrip(int rows, std::string& error);
  void presentTheatre(const std::uint16_t* strip, const std::uint16_t* cover = nullptr);
  // Sees every key and click first; one it returns true for goes no further.
  struct Hook {
    virtual ~Hook() = default;
    virtual bool key(const WindowKey& key) = 0;
    virtual bool click(int x, int y) = 0;  // client pixels
  };
  void hook(Hook* hook) { hook_ = hook; }
  bool stripPoint(int clientX, int clientY, ScreenPoint& out) const;
  void pump() { pumpMessages(); }
  void tell(const char* title, const std::string& text) override;

 private:
  // What the window tells.
  void closeAsked() override { queueClose(); }
  void pictureLost() override { redraw_ = true; }
  void click(int x, int y) override;
  void key(const WindowKey& key) override;

  void pumpMessages();
  void toggleFullscreen();
  void noteWindowState();
  bool asleep() const;
  void sleepWhileAway();
  void waitForNextFrame();
  void draw();
  void saveScreenshot();
  // Says something on the window's title for a moment, where the player
  // looks; pumpMessages puts the title back.
  void noteOnTitle(const std::string& note);

  std::string profilePath_;
  platform::NativeWindow window_;
  bool closed_ = false;  // the window is gone, or going
  int stripRows_ = 0;
  std::vector<std::uint16_t> stripShown_;
  const std::uint16_t* coverShown_ = nullptr;
  bool frameChanged_ = false;
  Hook* hook_ = nullptr;
  platform::WindowProcedure procedure_ = nullptr;
  bool signalsCaught_ = false;

  std::uint32_t sleptMs_ = 0;
  std::array<std::uint16_t, SCREEN_WIDTH * SCREEN_HEIGHT> shown_{};
  bool haveShown_ = false;
  // The picture (or the theatre's cover) and the strip in the window's
  // 32-bit pixels, top row first.
  std::vector<std::uint32_t> canvas_;
  bool redraw_ = true;  // the window lost what it showed
  using Clock = std::chrono::steady_clock;
  Clock::time_point refreshDue_{};
  Clock::time_point frameDue_{};
  Clock::duration framePeriod_ = std::chrono::microseconds(16667);
  DesktopSettings state_;
  std::string title_;
  std::uint64_t titleNoteEndsMs_ = 0;  // 0: the title shows no note

  platform::WaveLoop sound_;
};

}  // namespace korvanix::win32
