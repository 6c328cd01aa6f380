// Our stand-in for the handheld's system services. The game reaches the
// machine only through this interface; each backend (headless, sdl, web)
// implements it once. It is kept as small as the game needs: a tick count,
// one window message at a time, a 240 x 320 RGB565 frame out, the looping
// background sound and where the profile lives.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace korvanix::platform {

enum class MessageKind : std::uint8_t {
  StylusDown,  // lParam: x in the low 16 bits, y in the high 16 bits
  Close,       // the user or the system asks the window to close
  Destroy,     // the window is gone
  Quit,        // ends the frame loop; wParam is the exit code
  Other,       // anything the game does not react to
};

struct Message {
  MessageKind kind = MessageKind::Other;
  std::uint32_t wParam = 0;
  std::uint32_t lParam = 0;
};

using WindowProcedure = std::int32_t (*)(const Message& message);

inline constexpr std::uint32_t packPosition(std::uint32_t x, std::uint32_t y) {
  return (x & 0xFFFFu) | ((y & 0xFFFFu) << 16);
}

// The window messages waiting for the frame loop, oldest first.
// At most this many stylus-downs wait; later ones are dropped, as a full
// message queue would drop them, so a flood of clicks cannot hold up a
// close for minutes. Close, destroy and quit are never dropped.
inline constexpr std::size_t MAX_WAITING_TAPS = 16;

class MessageQueue {
 public:
  // False when the message was dropped.
  bool post(const Message& message) {
    if (message.kind == MessageKind::StylusDown) {
      if (waitingTaps_ == MAX_WAITING_TAPS) return false;
      ++waitingTaps_;
    }
    queue_.push_back(message);
    return true;
  }
  bool take(Message& out) {
    if (queue_.empty()) return false;
    out = queue_.front();
    queue_.pop_front();
    if (out.kind == MessageKind::StylusDown) --waitingTaps_;
    return true;
  }
  std::size_t size() const { return queue_.size(); }

 private:
  std::deque<Message> queue_;
  std::size_t waitingTaps_ = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Milliseconds since the machine started; wraps after 2^32 ms.
  virtual std::uint32_t tickMs() = 0;
  // Spin until tickMs() - startMs >= waitMs, in wrapping arithmetic. The
  // real backends really spin; the headless one moves its clock.
  virtual void spinUntil(std::uint32_t startMs, std::uint32_t waitMs) = 0;
  // The same, and the tick count the wait ended on: what a recording keeps,
  // and what a replay hands back instead of spinning.
  virtual std::uint32_t spinEndMs(std::uint32_t startMs, std::uint32_t waitMs) {
    spinUntil(startMs, waitMs);
    return tickMs();
  }

  // Creates the one 240 x 320 window, whose procedure hears of what happens
  // to it (a destroy, from inside defaultHandling); false without a window.
  // The window's class name is the desktop's application id, which a
  // backend must know before its display starts, so it reads it itself.
  virtual bool createWindow(const char* title, WindowProcedure procedure) = 0;
  // Removes and returns the oldest pending message, if any. Never blocks.
  // A backend that hears of the system's events takes them in first.
  virtual bool pollMessage(Message& out) { return queue_.take(out); }
  // Appends a message to the end of the queue.
  virtual void postMessage(const Message& message) { queue_.post(message); }
  // How many messages wait.
  std::size_t pendingMessages() const { return queue_.size(); }
  // The system's own handling of a message the window procedure passes on:
  // a close request destroys the window, which sends the procedure a
  // Destroy message before this returns.
  virtual void defaultHandling(const Message& message) = 0;

  // Shows a whole 240 x 320 frame of RGB565 pixels, row by row.
  virtual void present(const std::uint16_t* pixels) = 0;

  // The looping background sound: start it (from the beginning) or stop it.
  virtual void startLoopingSound() = 0;
  virtual void stopSound() = 0;

  // Where the player's profile lives when no other place was asked for.
  virtual std::string defaultProfilePath() = 0;
  // Called after the profile file has been replaced, so a backend whose
  // files live in memory (the browser) can make them last.
  virtual void profileWritten() {}
  // The profile could not be saved; `message` names the path and the
  // reason. The standing stays in memory, so the next save tries again.
  // Every backend logs the line; a window also shows it to the player.
  virtual void profileNotSaved(const std::string& message);

 private:
  MessageQueue queue_;
};

// The backend the game runs on; set once by the entry point.
Platform& system();
void setSystem(Platform* platform);
// The backend installed, or nullptr: for one that sets another aside a while.
Platform* installedSystem();

// The tick count, as the rules and the frame loop read it.
inline std::uint32_t tickMs() {
  return system().tickMs();
}

}  // namespace korvanix::platform
