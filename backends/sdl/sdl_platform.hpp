// The desktop backend: one resizable SDL window showing the 240 x 320 screen
// enlarged by a whole number, the left mouse button or a finger as the
// stylus, SDL's millisecond ticks as the tick count, and the looping
// background sound through SDL audio. Minimised, it sleeps with the game's
// clock stopped; idle, it presents nothing and waits for the next display
// frame; keys tap the board's buttons.
#pragma once
#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "backends/shared/display_math.hpp"
#include "backends/shared/settings.hpp"
#include "backends/shared/window_play.hpp"
#include "platform/platform.hpp"

namespace korvanix::sdl {

// The window's pieces that every desktop backend shares (its sizes, its
// settings, the theatre's strip) are this backend's words too.
using namespace shared;

class SdlPlatform final : public shared::WindowMachine {
 public:
  explicit SdlPlatform(std::string profilePath = {});
  ~SdlPlatform() override;
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  // Opens the window (hidden until createWindow), its renderer and the
  // screen texture; false with SDL's reason in `error`. Needs SDL's video.
  bool open(const char* title, WindowSize size, bool fullscreen, std::string& error);
  // Opens the sound device and decodes the background sound. Without them
  // the game plays silent, after one line on standard error.
  void openAudio();

  // SDL's ticks less the time spent asleep (minimised or hidden).
  std::uint32_t tickMs() override { return SDL_GetTicks() - sleptMs_; }
  void spinUntil(std::uint32_t startMs, std::uint32_t waitMs) override;

  bool createWindow(const char* title, platform::WindowProcedure procedure) override;
  bool pollMessage(platform::Message& out) override;
  void defaultHandling(const platform::Message& message) override;

  void present(const std::uint16_t* pixels) override;

  void startLoopingSound() override;
  void stopSound() override;

  std::string defaultProfilePath() override;
  void profileNotSaved(const std::string& message) override;

  // The window's size out of fullscreen and whether it is (or, once
  // closed, was last) fullscreen: what the next start comes back to.
  DesktopSettings windowSettings();
  // How loud the background sound plays, 0 to 100; the volume keys move it.
  void setVolume(int percent);

  // SIGINT, SIGTERM and SIGHUP ask the window to close, as its close button
  // does, for as long as this platform lives.
  void closeOnStopSignals() override;
  // Watching a replay: `rows` more rows of the screen's width below the
  // picture, the window grown by them; false with SDL's reason.
  bool showStrip(int rows, std::string& error);
  // The strip's pixels (RGB565, the screen's width), shown with the last
  // frame, or with `cover` (the screen's size, unchanged while it is given)
  // over the frame: with a strip, a frame is shown only here, and only when
  // something changed; either way it waits for the next display frame.
  void presentTheatre(const std::uint16_t* strip, const std::uint16_t* cover = nullptr);
  // Sees every window event first; one it returns true for goes no further.
  using EventHook = bool (*)(void* context, const SDL_Event& event);
  void hookEvents(EventHook hook, void* context) { hook_ = hook, hookContext_ = context; }
  // A window position on the strip, in its pixels; false off the strip.
  bool stripPoint(int windowX, int windowY, ScreenPoint& out) const;
  // Pumps the window's events (through the hook) without taking a message.
  void pump() { pumpEvents(); }
  // A message box for the player, over the window when there is one.
  void tell(const char* title, const std::string& text) override;

 private:
  void pumpEvents();
  void translate(const SDL_Event& event);
  void translateKey(const SDL_KeyboardEvent& key);
  void toggleFullscreen();
  void noteWindowState();
  bool asleep() const;
  void sleepWhileAway();
  void waitForNextFrame();
  void saveScreenshot();
  // Says something on the window's title for a moment, where the player
  // looks; pumpEvents puts the title back.
  void noteOnTitle(const std::string& note);
  void setIcon();
  void destroyWindow();
  void closeAudio();
  static void SDLCALL fillAudio(void* self, Uint8* stream, int length);

  std::string profilePath_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Texture* stripTexture_ = nullptr;
  int stripRows_ = 0;
  std::vector<std::uint16_t> stripShown_;  // the strip as last presented
  const std::uint16_t* coverShown_ = nullptr;
  bool frameChanged_ = false;  // a new frame waits for the theatre's present
  EventHook hook_ = nullptr;
  void* hookContext_ = nullptr;
  platform::WindowProcedure procedure_ = nullptr;
  bool signalsCaught_ = false;

  std::uint32_t sleptMs_ = 0;  // the clock stood still this long
  // The last frame presented, to present only a changed one, and the time
  // the next display frame is due, to keep the pace without presenting.
  std::array<std::uint16_t, SCREEN_WIDTH * SCREEN_HEIGHT> shown_{};
  bool haveShown_ = false;
  // The window lost what it showed (exposed, resized): the next passes
  // present whatever they draw. A few, not one: a drawable being resized
  // may take the first present at its old size.
  static constexpr int REDRAW_PASSES = 3;
  int redraw_ = REDRAW_PASSES;
  // Even unchanged, the frame is presented again now and then, in case the
  // window lost it without a word.
  Uint64 refreshDue_ = 0;
  Uint64 frameDue_ = 0;
  Uint64 framePeriod_ = 0;  // in performance-counter units
  DesktopSettings state_;
  std::string title_;
  Uint64 titleNoteEndsMs_ = 0;  // 0: the title shows no note

  SDL_AudioDeviceID audioDevice_ = 0;
  Uint8* sound_ = nullptr;  // the decoded sound, owned by SDL
  Uint32 soundLength_ = 0;
  Uint32 soundPosition_ = 0;  // read by the audio thread under its lock
  int volumePercent_ = 100;   // the same
};

}  // namespace korvanix::sdl
