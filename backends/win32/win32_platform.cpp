#include "backends/win32/win32_platform.hpp"

#include <utility>

#include "platform/log.hpp"
#include "platform/stop_signals.hpp"

namespace korvanix::win32 {

using platform::Message;
using platform::MessageKind;
using platform::WindowEvent;

Win32Platform::Win32Platform(std::string profilePath, int windowScale, bool fullscreen)
    : profilePath_(std::move(profilePath)), windowScale_(windowScale), fullscreen_(fullscreen) {}

std::uint32_t Win32Platform::tickMs() {
  return platform::systemTickMs();
}

void Win32Platform::spinUntil(std::uint32_t startMs, std::uint32_t waitMs) {
  // The handheld spun on the tick count; here the wait sleeps until the
  // last few milliseconds, or until the window has something.
  for (;;) {
    const std::uint32_t passed = tickMs() - startMs;
    if (passed >= waitMs) return;
    const std::uint32_t left = waitMs - passed;
    if (left > 2) window_.waitForEvents(left - 2);
  }
}

bool Win32Platform::createWindow(const char* title, platform::WindowProcedure procedure) {
  procedure_ = procedure;
  std::string error;
  if (!window_.open(title != nullptr ? title : "Korvanix", windowScale_, error)) {
    platform::log("no window: %s", error.c_str());
    return false;
  }
  if (fullscreen_) window_.toggleFullscreen();
  return true;
}

void Win32Platform::takeEvents() {
  WindowEvent event;
  while (window_.nextEvent(event)) {
    switch (event.kind) {
      case WindowEvent::Kind::Press:
        postMessage(Message{MessageKind::StylusDown, 0,
                            platform::packPosition(static_cast<std::uint32_t>(event.x),
                                                   static_cast<std::uint32_t>(event.y))});
        break;
      case WindowEvent::Kind::Close:
        postMessage(Message{MessageKind::Close, 0, 0});
        break;
      case WindowEvent::Kind::Key:
        if (event.key == platform::KEY_F11) window_.toggleFullscreen();
        break;
      case WindowEvent::Kind::Hidden:
      case WindowEvent::Kind::Shown:
        break;
    }
  }
  // Ctrl+C or a closed console take the window's close path, once.
  if (!closeAsked_ && platform::stopSignalNoted() != 0) {
    closeAsked_ = true;
    postMessage(Message{MessageKind::Close, 0, 0});
  }
}

bool Win32Platform::pollMessage(Message& out) {
  takeEvents();
  return Platform::pollMessage(out);
}

void Win32Platform::defaultHandling(const Message& message) {
  if (message.kind != MessageKind::Close || !window_.isOpen()) return;
  // Closing destroys the window, and its procedure hears of it at once.
  window_.close();
  if (procedure_ != nullptr)
    std::exchange(procedure_, nullptr)(Message{MessageKind::Destroy, 0, 0});
}

void Win32Platform::present(const std::uint16_t* pixels) {
  window_.show(pixels);
}

}  // namespace korvanix::win32
