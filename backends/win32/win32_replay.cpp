#include "backends/win32/win32_replay.hpp"

#include <cstdint>
#include <string>

#include "backends/shared/watch_window.hpp"
#include "backends/win32/win32_platform.hpp"
#include "platform/native_window.hpp"

namespace korvanix::win32 {

namespace {

// The window as the theatre's loop sees it: its keys and clicks go to the
// theatre first, through the platform's hook.
class Win32Theatre final : public shared::TheatreWindow, Win32Platform::Hook {
 public:
  explicit Win32Theatre(Win32Platform& machine) : machine_(machine) {}
  platform::Platform& seam() override { return machine_; }
  bool showStrip(int rows, std::string& error) override { return machine_.showStrip(rows, error); }
  void presentTheatre(const std::uint16_t* strip, const std::uint16_t* cover) override {
    machine_.presentTheatre(strip, cover);
  }
  void listen(shared::TheatreInput* input) override {
    input_ = input;
    machine_.hook(input != nullptr ? this : nullptr);
  }

 private:
  bool key(const WindowKey& press) override {
    return input_->key(press.name, press.shift, press.ctrl, press.repeat);
  }
  bool click(int x, int y) override {
    ScreenPoint point;
    if (machine_.stripPoint(x, y, point)) input_->click(point);
    return true;
  }

  Win32Platform& machine_;
  shared::TheatreInput* input_ = nullptr;
};

}  // namespace

int watchInWindow(Win32Platform& machine, const std::string& path) {
  Win32Theatre window(machine);
  return shared::watchInWindow(window, path);
}

}  // namespace korvanix::win32
