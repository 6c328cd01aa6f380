/*
 * Shows a 240 by 320 frame of 16-bit pixels in a Win32 window, enlarged by whole steps, and turns
 * window messages into a queue of events. nextEvent() pumps the thread's messages; windowProcedure
 * finds the State tied to the window, whose handle() fills the queue, and nextEvent() then pops
 * one. show() keeps a copy of the frame, so WM_PAINT can draw it again. WM_CLOSE merely queues an
 * event: the window lives until close() is called.
 */
#include "platform/system_window.hpp"

#include <algorithm>
#include <deque>
#include <vector>

#include "platform/win32/wide.hpp"

namespace korvanix::platform {

namespace {

constexpr int WIDTH = 240;
constexpr int HEIGHT = 320;
constexpr wchar_t CLASS_NAME[] = L"KorvanixQuelldeck";

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace

struct SystemWindow::State {
  HWND window = nullptr;
  std::deque<WindowEvent> events;
  std::vector<std::uint16_t> frame = std::vector<std::uint16_t>(WIDTH * HEIGHT, 0);
  bool fullscreen = false;
  // GetWindowPlacement needs length set beforehand.
  WINDOWPLACEMENT placement = [] {
    WINDOWPLACEMENT empty{};
    empty.length = sizeof empty;
    return empty;
  }();

  // The frame's place in the client area: the largest whole scale that
  // fits, centred.
  RECT framePlace() const {
    RECT client{};
    ::GetClientRect(window, &client);
    // A 500 by 700 client gives min(2, 2) = 2, so the 480 by 640 frame sits at left 10, top 30. In
    // a client smaller than the frame the scale stays 1 and the edges are cut off.
    const int scale = std::max(1L, std::min(client.right / WIDTH, client.bottom / HEIGHT));
    const int left = (client.right - WIDTH * scale) / 2;
    const int top = (client.bottom - HEIGHT * scale) / 2;
    return RECT{left, top, left + WIDTH * scale, top + HEIGHT * scale};
  }

  void paint(HDC dc) const {
    const RECT place = framePlace();
    RECT client{};
    ::GetClientRect(window, &client);
    // The borders black, the frame drawn once over its own place.
    const HBRUSH black = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    const RECT bands[] = {{0, 0, client.right, place.top},
                          {0, place.bottom, client.right, client.bottom},
                          {0, place.top, place.left, place.bottom},
                          {place.right, place.top, client.right, place.bottom}};
    for (const RECT& band : bands) ::FillRect(dc, &band, black);
    // BI_BITFIELDS reads three masks straight after the header, hence one struct for both. They
    // split a pixel into 5 red, 6 green and 5 blue bits. A row is 480 bytes, already the multiple
    // of 4 a DIB demands, so the frame needs no padding.
    struct {
      BITMAPINFOHEADER header;
      DWORD masks[3];
    } info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = WIDTH;
    info.header.biHeight = -HEIGHT;  // top row first
    info.header.biPlanes = 1;
    info.header.biBitCount = 16;
    info.header.biCompression = BI_BITFIELDS;
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    // Nearest neighbour: each pixel a block of whole pixels, as on the handheld.
    ::SetStretchBltMode(dc, COLORONCOLOR);
    ::StretchDIBits(dc, place.left, place.top, place.right - place.left, place.bottom - place.top,
                    0, 0, WIDTH, HEIGHT, frame.data(), reinterpret_cast<BITMAPINFO*>(&info),
                    DIB_RGB_COLORS, SRCCOPY);
  }

  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_LBUTTONDOWN: {
        const RECT place = framePlace();
        const int scale = (place.right - place.left) / WIDTH;
        // The casts to short keep the sign of the coordinates, and a click on the border is
        // dropped. At scale 2 with the frame at 10, 30, a click at 130, 90 becomes frame pixel 60,
        // 30.
        const int x = static_cast<short>(LOWORD(lParam)) - place.left;
        const int y = static_cast<short>(HIWORD(lParam)) - place.top;
        if (x >= 0 && y >= 0 && x < WIDTH * scale && y < HEIGHT * scale) {
          events.push_back({WindowEvent::Kind::Press, x / scale, y / scale, 0});
        }
        return 0;
      }
      case WM_KEYDOWN:
        events.push_back({WindowEvent::Kind::Key, 0, 0, static_cast<int>(wParam)});
        return 0;
      case WM_SIZE:
        if (wParam == SIZE_MINIMIZED) events.push_back({WindowEvent::Kind::Hidden, 0, 0, 0});
        // A new size moves the frame's place, so the whole client area is repainted, not just the
        // uncovered strips.
        if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED) {
          events.push_back({WindowEvent::Kind::Shown, 0, 0, 0});
        }
        ::InvalidateRect(window, nullptr, FALSE);
        return 0;
      case WM_CLOSE:
        // The game decides: its close path keeps the play, then closes.
        events.push_back({WindowEvent::Kind::Close, 0, 0, 0});
        return 0;
      case WM_ERASEBKGND:
        return 1;  // painted whole in WM_PAINT, without a flash of white
      case WM_PAINT: {
        PAINTSTRUCT paintStruct{};
        // BeginPaint clears the update region; without it WM_PAINT would keep coming and the loop
        // in nextEvent() would not end.
        const HDC dc = ::BeginPaint(window, &paintStruct);
        paint(dc);
        ::EndPaint(window, &paintStruct);
        return 0;
      }
      default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
  }
};

namespace {

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE carries the State that open() passed to CreateWindowExW. Messages before it, and
  // those after close() has zeroed the user data, find no State and get the default handling.
  if (message == WM_NCCREATE) {
    auto* created = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* state = static_cast<SystemWindow::State*>(created->lpCreateParams);
    state->window = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
  }
  auto* state = reinterpret_cast<SystemWindow::State*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (state == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  return state->handle(message, wParam, lParam);
}

}  // namespace

SystemWindow::SystemWindow() : state_(std::make_unique<State>()) {}

SystemWindow::~SystemWindow() {
  close();
}

bool SystemWindow::open(const std::string& title, int scale, std::string& error) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = CLASS_NAME;
  // The class stays registered after a window closes, so a later open() that finds it there goes
  // on.
  if (!::RegisterClassExW(&windowClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    error = "the window class: " + win32::lastReason();
    return false;
  }
  constexpr DWORD STYLE = WS_OVERLAPPEDWINDOW;
  // A scale of 0 or less asks for the largest that fits the work area: 1920 by 1040 gives min(8,
  // 976 / 320 = 3), so 3.
  if (scale <= 0) {
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    scale = std::max(
        1L, std::min((work.right - work.left) / WIDTH, (work.bottom - work.top - 64) / HEIGHT));
  }
  RECT size{0, 0, WIDTH * scale, HEIGHT * scale};
  ::AdjustWindowRectEx(&size, STYLE, FALSE, 0);
  state_->window = nullptr;
  const HWND window = ::CreateWindowExW(
      0, CLASS_NAME, win32::wide(title).c_str(), STYLE, CW_USEDEFAULT, CW_USEDEFAULT,
      size.right - size.left, size.bottom - size.top, nullptr, nullptr, instance, state_.get());
  if (window == nullptr) {
    error = "the window: " + win32::lastReason();
    return false;
  }
  ::ShowWindow(window, SW_SHOWNORMAL);
  ::UpdateWindow(window);
  return true;
}

bool SystemWindow::isOpen() const {
  return state_->window != nullptr;
}

void SystemWindow::setTitle(const std::string& title) {
  if (state_->window != nullptr) ::SetWindowTextW(state_->window, win32::wide(title).c_str());
}

bool SystemWindow::nextEvent(WindowEvent& out) {
  MSG message{};
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  if (state_->events.empty()) return false;
  out = state_->events.front();
  state_->events.pop_front();
  return true;
}

void SystemWindow::waitForEvents(std::uint32_t ms) {
  // Queued events have already left the system's message queue, so the wait would not see them and
  // could sleep the full time.
  if (!state_->events.empty()) return;
  ::MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT);
}

// The caller's buffer must hold 76800 pixels, top row first. They are drawn at once, so
// ValidateRect then drops any paint still pending.
void SystemWindow::show(const std::uint16_t* pixels) {
  if (state_->window == nullptr) return;
  std::copy(pixels, pixels + WIDTH * HEIGHT, state_->frame.begin());
  const HDC dc = ::GetDC(state_->window);
  state_->paint(dc);
  ::ReleaseDC(state_->window, dc);
  ::ValidateRect(state_->window, nullptr);
}

void SystemWindow::toggleFullscreen() {
  const HWND window = state_->window;
  if (window == nullptr) return;
  const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
  if (!state_->fullscreen) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // Both queries come before the style changes, so a failure leaves the window and the flag as
    // they were.
    if (!::GetWindowPlacement(window, &state_->placement) ||
        !::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
      return;
    }
    ::SetWindowLongPtrW(window, GWL_STYLE, style & ~WS_OVERLAPPEDWINDOW);
    const RECT& area = monitor.rcMonitor;
    ::SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left,
                   area.bottom - area.top, SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  } else {
    ::SetWindowLongPtrW(window, GWL_STYLE, style | WS_OVERLAPPEDWINDOW);
    ::SetWindowPlacement(window, &state_->placement);
    ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  }
  state_->fullscreen = !state_->fullscreen;
}

void SystemWindow::close() {
  if (state_->window == nullptr) return;
  const HWND window = state_->window;
  // State is detached before DestroyWindow, so messages sent during destruction queue nothing.
  // DestroyWindow works only on the thread that created the window.
  state_->window = nullptr;
  ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  ::DestroyWindow(window);
  state_->events.clear();
}

std::uint32_t systemTickMs() {
  // The count wraps to 0 after about 49.7 days; an unsigned 32-bit difference of two readings
  // stays right across one wrap.
  return ::GetTickCount();
}

}  // namespace korvanix::platform
