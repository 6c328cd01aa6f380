// The system's own window, for a backend that draws without a toolkit (on
// Windows, the system the game was written for): one window, the 240 x 320
// frame shown at the largest whole scale that fits, nearest neighbour, and
// what happens to it as events. SDL stands for it on Linux.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace korvanix::platform {

struct WindowEvent {
  enum class Kind : std::uint8_t {
    Press,   // the stylus (the left button, a touch, a pen) at game x, y
    Close,   // the close button, Alt+F4, the system's close
    Key,     // `key`: a virtual key pressed
    Hidden,  // minimised: nothing is seen
    Shown,   // back from minimised
  };
  Kind kind = Kind::Press;
  int x = 0;
  int y = 0;
  int key = 0;
};

// The system's numbers of the keys a backend reads.
inline constexpr int KEY_F11 = 0x7A;

class SystemWindow {
 public:
  SystemWindow();
  ~SystemWindow();
  SystemWindow(const SystemWindow&) = delete;
  SystemWindow& operator=(const SystemWindow&) = delete;

  // Opens it at `scale` times the frame (0: the largest that fits the
  // screen's work area); false with the reason.
  bool open(const std::string& title, int scale, std::string& error);
  bool isOpen() const;
  void setTitle(const std::string& title);
  // Takes in what the system has for the window; false when nothing waits.
  bool nextEvent(WindowEvent& out);
  // Sleeps until the system has something for the window, or `ms` pass.
  void waitForEvents(std::uint32_t ms);
  // Shows a 240 x 320 RGB565 frame, row by row.
  void show(const std::uint16_t* pixels);
  void toggleFullscreen();
  void close();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Milliseconds since the machine started, as the handheld counted them.
std::uint32_t systemTickMs();

}  // namespace korvanix::platform
