// A window of the system's own, for the backend that has no library between
// it and the system (Windows, where SDL is not there): made, shown, drawn at
// a whole-number scale and heard, through calls that name no system type.
// Only platform/win32/ implements it; the window's rules (what a key or a
// click means, when to draw, when to sleep) are the backend's.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvanix::platform {

// A key as the window heard it, by the name a browser's keyboard events
// give it ("a", "7", " ", "-", "=", "[", "F1", "F11", "Escape", "Enter",
// "ArrowLeft", "Numpad0", "NumpadAdd"...): the theatre's table and the
// page already speak so. Empty for a key the game has no name for.
struct WindowKey {
  std::string_view name;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool repeat = false;  // the keyboard's repeat of a key held down
};

// What the window tells, as it happens, from inside pump() or wait().
class WindowListener {
 public:
  virtual ~WindowListener() = default;
  // The close button, Alt+F4, the system's end of the session, a second
  // copy's take-over: the window is not closed, the listener decides.
  virtual void closeAsked() = 0;
  // Exposed, resized, restored: what it showed is gone.
  virtual void pictureLost() = 0;
  // The left button in client pixels; a touch and a pen's tap come as one.
  virtual void click(int x, int y) = 0;
  virtual void key(const WindowKey& key) = 0;
};

struct PixelSize {
  int width = 0;
  int height = 0;
};

// The program's icon, 0xAARRGGBB, top row first.
struct IconPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

class NativeWindow {
 public:
  NativeWindow();
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  // Registers `className` (the desktop's id for the program) and makes the
  // window, hidden, its client area `size`; false with the reason.
  bool open(const std::string& className, const std::string& title, PixelSize size,
            const IconPicture& icon, WindowListener& listener, std::string& error);
  bool isOpen() const;
  void show();
  void setTitle(const std::string& title);
  // Destroys the window; the listener hears nothing more.
  void close();

  PixelSize clientSize() const;
  bool minimised() const;
  // Frameless over its whole monitor, or back to the window it was.
  void setFullscreen(bool on);
  bool fullscreen() const;
  // The client area at least this big however the player drags.
  void setSmallestClient(PixelSize size);
  void resizeClient(PixelSize size);
  // The usable area of the window's monitor (without the task bar).
  PixelSize workArea() const;
  // The display's refresh, frames a second; 60 when it does not say.
  int refreshRate() const;

  // Draws `pixels` (0x00RRGGBB, top row first) each as a square of `scale`
  // with its top left at (x, y) of the client area, never smoothed, and
  // the rest of the client black.
  void draw(const std::uint32_t* pixels, PixelSize size, int x, int y, int scale);

  // Hands every waiting message to the listener; never blocks.
  void pump();
  // Sleeps until a message comes or `timeoutMs` pass, then pumps.
  void wait(std::uint32_t timeoutMs);

 private:
  friend void tellInBox(const NativeWindow*, const std::string&, const std::string&);
  struct State;
  std::unique_ptr<State> state_;
};

// Before the first window: every monitor at its own scale, so a pixel of the
// window is a pixel of the screen and the picture stays sharp.
void beAwareOfEachMonitor();
// The usable area of the main monitor; 0 x 0 when it does not say.
PixelSize desktopWorkArea();
// Started from a folder, the program got a console of its own, which a
// window does not need; one it shares with a shell stays.
void leaveOwnConsole();
// Asks the window of `className` that process `pid` owns to close, as its
// close button would; false with the reason.
bool askWindowToClose(long pid, const std::string& className, std::string& error);

// Milliseconds since the system started, as the handheld's tick count.
std::uint32_t systemTickMs();
std::uint64_t systemTickMs64();
void sleepMs(std::uint32_t ms);

enum class BoxChoice : std::uint8_t { Yes, No, Cancel, Failed };
// A message box with Yes, No and Cancel, before any window is up; it waits
// for the player.
BoxChoice askYesNoCancel(const std::string& title, const std::string& text);
// A message box with OK over `over` (null: over none), which waits for it.
void tellInBox(const NativeWindow* over, const std::string& title, const std::string& text);

}  // namespace korvanix::platform
