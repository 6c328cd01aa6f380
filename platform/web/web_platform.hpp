// The browser backend: the tick count from the page's clock, a message queue
// fed by the canvas's mouse and touch events, the frame put on a 240 x 320
// canvas, the background loop through Web Audio and the profile kept in the
// browser's persistent storage.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/platform.hpp"

namespace korvanix::platform {

// Where the profile lives inside the page's file system; the folder is
// backed by the browser's IndexedDB.
inline constexpr const char* WEB_PROFILE_FOLDER = "/profile";

// A press at (cssX, cssY) CSS pixels from the top left of the canvas drawn
// cssWidth x cssHeight: the screen pixel under it, or false when the press
// lies outside the picture.
bool screenPosition(double cssX, double cssY, double cssWidth, double cssHeight, int& x, int& y);

// One RGB565 pixel as the 8-bit channels the canvas takes, the low bits
// repeated so that white stays 255.
inline void widen565(std::uint16_t pixel, std::uint8_t* rgba) {
  const unsigned r = (pixel >> 11) & 0x1Fu;
  const unsigned g = (pixel >> 5) & 0x3Fu;
  const unsigned b = pixel & 0x1Fu;
  rgba[0] = static_cast<std::uint8_t>((r << 3) | (r >> 2));
  rgba[1] = static_cast<std::uint8_t>((g << 2) | (g >> 4));
  rgba[2] = static_cast<std::uint8_t>((b << 3) | (b >> 2));
  rgba[3] = 255;
}

class WebPlatform final : public Platform {
 public:
  WebPlatform();

  std::uint32_t tickMs() override;
  // The random draw really waits here, as on the handheld: the tab's one
  // thread spins and no frame is drawn meanwhile.
  void spinUntil(std::uint32_t startMs, std::uint32_t waitMs) override;

  bool createWindow(const char* className, const char* title, WindowProcedure procedure) override;
  bool pollMessage(Message& out) override;
  void postMessage(const Message& message) override { queue_.push_back(message); }
  // A tab has no window to close: nothing reaches here that needs handling.
  void defaultHandling(const Message& /*message*/) override {}

  void present(const std::uint16_t* pixels) override;

  void startLoopingSound() override;
  void stopSound() override;

  std::string defaultProfilePath() override;
  void profileWritten() override;

  // Called from the canvas's event handlers.
  void stylusDown(int x, int y);

  bool soundWanted() const { return soundWanted_; }
  std::uint64_t framesPresented() const { return framesPresented_; }
  std::uint64_t stylusDowns() const { return stylusDowns_; }
  std::size_t queuedMessages() const { return queue_.size(); }

 private:
  std::deque<Message> queue_;
  std::array<std::uint8_t, static_cast<std::size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT * 4> rgba_{};
  bool soundWanted_ = false;
  std::uint64_t framesPresented_ = 0;
  std::uint64_t stylusDowns_ = 0;
};

}  // namespace korvanix::platform
