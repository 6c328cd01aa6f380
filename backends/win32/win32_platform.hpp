// The Win32 window's side of the seam: the game's one window is the
// system's own, its clock the system's tick count. The sound, the keys of
// the Linux window, the kept play and the replay theatre come next.
#pragma once
#include <cstdint>
#include <string>

#include "platform/platform.hpp"
#include "platform/system_window.hpp"

namespace korvanix::win32 {

class Win32Platform final : public platform::Platform {
 public:
  Win32Platform(std::string profilePath, int windowScale, bool fullscreen);

  std::uint32_t tickMs() override;
  void spinUntil(std::uint32_t startMs, std::uint32_t waitMs) override;
  bool createWindow(const char* title, platform::WindowProcedure procedure) override;
  bool pollMessage(platform::Message& out) override;
  void defaultHandling(const platform::Message& message) override;
  void present(const std::uint16_t* pixels) override;
  void startLoopingSound() override { soundOn_ = true; }
  void stopSound() override { soundOn_ = false; }
  std::string defaultProfilePath() override { return profilePath_; }

 private:
  // What the window has for the game, taken in as its messages.
  void takeEvents();

  std::string profilePath_;
  int windowScale_;
  bool fullscreen_;
  platform::SystemWindow window_;
  platform::WindowProcedure procedure_ = nullptr;
  bool soundOn_ = false;
  bool closeAsked_ = false;
};

}  // namespace korvanix::win32
