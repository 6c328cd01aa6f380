#include "platform/native_window.hpp"

#include <algorithm>
#include <string>

#include "platform/win32/wide.hpp"

namespace korvanix::platform {

namespace {

constexpr DWORD WINDOWED_STYLE = WS_OVERLAPPEDWINDOW;
constexpr DWORD FULLSCREEN_STYLE = WS_POPUP;
constexpr UINT DPI_CHANGED = 0x02E0;  // WM_DPICHANGED, from Windows 8.1

template <typename Call>
Call userCall(const char* name) {
  return reinterpret_cast<Call>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name)));
}

// GetDpiForWindow and AdjustWindowRectExForDpi came with Windows 10; before
// them, the system's own DPI is all there is.
UINT dpiOf(HWND window) {
  using Call = UINT(WINAPI*)(HWND);
  static const auto call = userCall<Call>("GetDpiForWindow");
  if (call != nullptr && window != nullptr) return call(window);
  return USER_DEFAULT_SCREEN_DPI;
}

SIZE frameFor(HWND window, int clientWidth, int clientHeight) {
  RECT rect{0, 0, clientWidth, clientHeight};
  using Call = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto call = userCall<Call>("AdjustWindowRectExForDpi");
  if (call != nullptr) {
    call(&rect, WINDOWED_STYLE, FALSE, 0, dpiOf(window));
  } else {
    ::AdjustWindowRectEx(&rect, WINDOWED_STYLE, FALSE, 0);
  }
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// Whether a pointer is a finger or a pen; GetPointerType came with
// Windows 8, and before it there are no pointer messages to ask about.
bool touchOrPen(UINT32 pointer) {
  using Call = BOOL(WINAPI*)(UINT32, POINTER_INPUT_TYPE*);
  static const auto call = userCall<Call>("GetPointerType");
  POINTER_INPUT_TYPE type = PT_POINTER;
  return call != nullptr && call(pointer, &type) && (type == PT_TOUCH || type == PT_PEN);
}

// Virtual keys by the names a browser gives them; only those the game or
// the window has a use for.
std::string_view keyName(WPARAM key) {
  static const std::string_view LETTERS[26] = {"a", "b", "c", "d", "e", "f", "g", "h", "i",
                                               "j", "k", "l", "m", "n", "o", "p", "q", "r",
                                               "s", "t", "u", "v", "w", "x", "y", "z"};
  static const std::string_view DIGITS[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  static const std::string_view PAD[10] = {"Numpad0", "Numpad1", "Numpad2", "Numpad3", "Numpad4",
                                           "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9"};
  if (key >= 'A' && key <= 'Z') return LETTERS[key - 'A'];
  if (key >= '0' && key <= '9') return DIGITS[key - '0'];
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) return PAD[key - VK_NUMPAD0];
  switch (key) {
    case VK_F1:
      return "F1";
    case VK_F11:
      return "F11";
    case VK_F12:
      return "F12";
    case VK_ESCAPE:
      return "Escape";
    case VK_RETURN:
      return "Enter";
    case VK_SPACE:
      return " ";
    case VK_OEM_MINUS:
      return "-";
    case VK_OEM_PLUS:
      return "=";
    case VK_SUBTRACT:
      return "NumpadSubtract";
    case VK_ADD:
      return "NumpadAdd";
    case VK_OEM_4:
      return "[";
    case VK_OEM_6:
      return "]";
    case VK_OEM_PERIOD:
      return ".";
    case VK_OEM_COMMA:
      return ",";
    case VK_LEFT:
      return "ArrowLeft";
    case VK_RIGHT:
      return "ArrowRight";
    case VK_HOME:
      return "Home";
    case VK_END:
      return "End";
    default:
      return {};
  }
}

}  // namespace

struct NativeWindow::State {
  HWND window = nullptr;
  HICON icon = nullptr;
  std::wstring className;
  bool registered = false;
  WindowListener* listener = nullptr;
  bool fullscreen = false;
  WINDOWPLACEMENT windowed{};
  PixelSize smallest{1, 1};
  // What was last drawn, for WM_PAINT to draw again.
  std::vector<std::uint32_t> picture;
  PixelSize pictureSize;
  int x = 0;
  int y = 0;
  int scale = 1;

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  void paint(HDC dc) const;
};

NativeWindow::NativeWindow() : state_(std::make_unique<State>()) {}

NativeWindow::~NativeWindow() {
  close();
  if (state_->icon != nullptr) ::DestroyIcon(state_->icon);
  if (state_->registered)
    ::UnregisterClassW(state_->className.c_str(), ::GetModuleHandleW(nullptr));
}

bool NativeWindow::open(const std::string& className, const std::string& title, PixelSize size,
                        const IconPicture& icon, WindowListener& listener, std::string& error) {
  State& s = *state_;
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  if (icon.width > 0 && icon.height > 0) {
    // The alpha decides; the mask is there because the call wants one.
    std::vector<std::uint8_t> mask(
        static_cast<std::size_t>((icon.width + 15) / 16 * 2 * icon.height), 0);
    s.icon = ::CreateIcon(instance, icon.width, icon.height, 1, 32, mask.data(),
                          reinterpret_cast<const BYTE*>(icon.pixels.data()));
  }
  s.className = win32::wide(className);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = &State::procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hIcon = s.icon;
  windowClass.hIconSm = s.icon;
  windowClass.lpszClassName = s.className.c_str();
  if (::RegisterClassExW(&windowClass) == 0) {
    error = "no window class: " + win32::lastReason();
    return false;
  }
  s.registered = true;
  s.listener = &listener;
  const SIZE frame = frameFor(nullptr, size.width, size.height);
  s.window = ::CreateWindowExW(0, s.className.c_str(), win32::wide(title).c_str(), WINDOWED_STYLE,
                               CW_USEDEFAULT, CW_USEDEFAULT, frame.cx, frame.cy, nullptr, nullptr,
                               instance, &s);
  if (s.window == nullptr) {
    error = "no window: " + win32::lastReason();
    return false;
  }
  // The frame was reckoned at the system's DPI; the window's monitor may differ.
  resizeClient(size);
  s.windowed.length = sizeof s.windowed;
  return true;
}

bool NativeWindow::isOpen() const {
  return state_->window != nullptr;
}

void NativeWindow::show() {
  if (state_->window == nullptr) return;
  ::ShowWindow(state_->window, SW_SHOW);
  ::UpdateWindow(state_->window);
}

void NativeWindow::setTitle(const std::string& title) {
  if (state_->window != nullptr) ::SetWindowTextW(state_->window, win32::wide(title).c_str());
}

void NativeWindow::close() {
  const HWND window = state_->window;
  if (window == nullptr) return;
  state_->window = nullptr;  // its last messages go to the system's handling
  ::DestroyWindow(window);
}

PixelSize NativeWindow::clientSize() const {
  RECT client{};
  if (state_->window != nullptr) ::GetClientRect(state_->window, &client);
  return {client.right, client.bottom};
}

bool NativeWindow::minimised() const {
  return state_->window != nullptr && ::IsIconic(state_->window);
}

// A frameless window over the whole monitor, as a game's borderless
// fullscreen is: no change of display mode.
void NativeWindow::setFullscreen(bool on) {
  State& s = *state_;
  if (s.window == nullptr || on == s.fullscreen) return;
  if (on) {
    s.windowed.length = sizeof s.windowed;
    ::GetWindowPlacement(s.window, &s.windowed);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(s.window, MONITOR_DEFAULTTONEAREST), &monitor);
    s.fullscreen = true;
    ::SetWindowLongPtrW(s.window, GWL_STYLE, FULLSCREEN_STYLE | WS_VISIBLE);
    const RECT& area = monitor.rcMonitor;
    ::SetWindowPos(s.window, HWND_TOP, area.left, area.top, area.right - area.left,
                   area.bottom - area.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
  } else {
    s.fullscreen = false;
    ::SetWindowLongPtrW(s.window, GWL_STYLE, WINDOWED_STYLE | WS_VISIBLE);
    ::SetWindowPlacement(s.window, &s.windowed);
    ::SetWindowPos(s.window, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  }
  ::InvalidateRect(s.window, nullptr, FALSE);
}

bool NativeWindow::fullscreen() const {
  return state_->fullscreen;
}

void NativeWindow::setSmallestClient(PixelSize size) {
  state_->smallest = size;
}

void NativeWindow::resizeClient(PixelSize size) {
  if (state_->window == nullptr) return;
  const SIZE outer = frameFor(state_->window, size.width, size.height);
  ::SetWindowPos(state_->window, nullptr, 0, 0, outer.cx, outer.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

PixelSize NativeWindow::workArea() const {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (state_->window == nullptr ||
      !::GetMonitorInfoW(::MonitorFromWindow(state_->window, MONITOR_DEFAULTTONEAREST), &monitor)) {
    return desktopWorkArea();
  }
  return {monitor.rcWork.right - monitor.rcWork.left, monitor.rcWork.bottom - monitor.rcWork.top};
}

int NativeWindow::refreshRate() const {
  const HDC screen = ::GetDC(nullptr);
  const int refresh = ::GetDeviceCaps(screen, VREFRESH);
  ::ReleaseDC(nullptr, screen);
  return refresh >= 20 && refresh <= 500 ? refresh : 60;
}

void NativeWindow::draw(const std::uint32_t* pixels, PixelSize size, int x, int y, int scale) {
  State& s = *state_;
  if (s.window == nullptr) return;
  s.picture.assign(pixels, pixels + static_cast<std::size_t>(size.width * size.height));
  s.pictureSize = size;
  s.x = x;
  s.y = y;
  s.scale = scale;
  const HDC dc = ::GetDC(s.window);
  s.paint(dc);
  ::ReleaseDC(s.window, dc);
  ::ValidateRect(s.window, nullptr);
}

void NativeWindow::State::paint(HDC dc) const {
  RECT client{};
  ::GetClientRect(window, &client);
  const int width = pictureSize.width * scale;
  const int height = pictureSize.height * scale;
  const HBRUSH black = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  // The bars round the picture, never under it: no flash of black.
  const RECT bars[] = {
      {0, 0, client.right, std::max(0, y)},
      {0, y + height, client.right, client.bottom},
      {0, y, std::max(0, x), y + height},
      {x + width, y, client.right, y + height},
  };
  for (const RECT& bar : bars) {
    if (bar.right > bar.left && bar.bottom > bar.top) ::FillRect(dc, &bar, black);
  }
  if (picture.empty()) {
    ::FillRect(dc, &client, black);
    return;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = pictureSize.width;
  info.bmiHeader.biHeight = -pictureSize.height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // Each pixel a square of whole pixels, never smoothed.
  ::SetStretchBltMode(dc, COLORONCOLOR);
  ::StretchDIBits(dc, x, y, width, height, 0, 0, pictureSize.width, pictureSize.height,
                  picture.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

void NativeWindow::pump() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

void NativeWindow::wait(std::uint32_t timeoutMs) {
  ::MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs, QS_ALLINPUT);
  pump();
}

LRESULT CALLBACK NativeWindow::State::procedure(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    auto* self = static_cast<State*>(create->lpCreateParams);
    self->window = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<State*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr || self->window != window) {
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  return self->handle(message, wParam, lParam);
}

// Only what the game or the window reacts to goes further: moves, releases
// and the rest are the system's, as on the handheld.
LRESULT NativeWindow::State::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      listener->closeAsked();
      return 0;
    case WM_DESTROY:
      // Destroyed by anyone but close() (the session's end): the play is
      // lost unless the close path runs now, with no window to draw in.
      window = nullptr;
      listener->closeAsked();
      return 0;
    case WM_QUERYENDSESSION: {
      // The session ends (a log-off, a shut-down): once the reply is given
      // the process may be ended at any moment, so the session is held
      // until the close path has kept the play and the program has ended,
      // which lets it go on.
      listener->closeAsked();
      using Call = BOOL(WINAPI*)(HWND, LPCWSTR);
      static const auto block = userCall<Call>("ShutdownBlockReasonCreate");
      if (block != nullptr) block(window, L"Keeping the play in progress");
      return FALSE;
    }
    case WM_SYSCHAR:
      // Alt+Enter is ours: no menu to look its letter up in, and no beep.
      if (wParam == '\r') return 0;
      break;
    case WM_ERASEBKGND:
      return 1;  // the paint fills the bars itself, without a flash of white
    case WM_PAINT: {
      PAINTSTRUCT paintState;
      const HDC dc = ::BeginPaint(window, &paintState);
      paint(dc);
      ::EndPaint(window, &paintState);
      listener->pictureLost();
      return 0;
    }
    case WM_SIZE:
      listener->pictureLost();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      const SIZE outer = frameFor(window, smallest.width, smallest.height);
      limits->ptMinTrackSize = {outer.cx, outer.cy};
      return 0;
    }
    case DPI_CHANGED: {
      // The system's suggestion keeps the window's size on the new monitor.
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_LBUTTONDOWN:
      // The mouse's, and a touch's or a pen's on a system without pointer
      // messages, where Windows makes this of them.
      listener->click(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      return 0;
    case WM_POINTERDOWN:
    case WM_POINTERUPDATE:
    case WM_POINTERUP: {
      // A finger or a pen is a stylus-down the moment it lands, not when
      // Windows would make a mouse click of it; taken here, no mouse
      // message follows it, so one touch is one tap.
      if (!touchOrPen(GET_POINTERID_WPARAM(wParam))) break;
      if (message == WM_POINTERDOWN) {
        POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ::ScreenToClient(window, &point);
        listener->click(point.x, point.y);
      }
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      const bool alt = (lParam & (1 << 29)) != 0;
      // Alt+F4 and the window menu stay the system's; Alt+Enter is ours.
      if (message == WM_SYSKEYDOWN && !(wParam == VK_RETURN && alt)) {
        return ::DefWindowProcW(window, message, wParam, lParam);
      }
      const WindowKey key{keyName(wParam), (::GetKeyState(VK_SHIFT) & 0x8000) != 0,
                          (::GetKeyState(VK_CONTROL) & 0x8000) != 0, alt,
                          (lParam & (1 << 30)) != 0};
      if (!key.name.empty()) listener->key(key);
      return 0;
    }
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

void beAwareOfEachMonitor() {
  using ContextCall = BOOL(WINAPI*)(HANDLE);
  static const auto context = userCall<ContextCall>("SetProcessDpiAwarenessContext");
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, Windows 10's; Vista's
  // system-wide awareness before it.
  if (context != nullptr && context(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-4)))) {
    return;
  }
  using AwareCall = BOOL(WINAPI*)();
  static const auto aware = userCall<AwareCall>("SetProcessDPIAware");
  if (aware != nullptr) aware();
}

PixelSize desktopWorkArea() {
  RECT work{};
  if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) return {};
  return {work.right - work.left, work.bottom - work.top};
}

void leaveOwnConsole() {
  DWORD processes[2];
  if (::GetConsoleProcessList(processes, 2) == 1) ::FreeConsole();
}

namespace {

struct WindowSearch {
  DWORD process;
  const std::wstring& className;
  HWND found;
};

BOOL CALLBACK findWindowOf(HWND window, LPARAM context) {
  auto& search = *reinterpret_cast<WindowSearch*>(context);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  if (owner != search.process) return TRUE;
  wchar_t name[256];
  const int length = ::GetClassNameW(window, name, 256);
  if (length <= 0 || search.className != std::wstring(name, static_cast<std::size_t>(length))) {
    return TRUE;
  }
  search.found = window;
  return FALSE;
}

}  // namespace

bool askWindowToClose(long pid, const std::string& className, std::string& error) {
  const std::wstring name = win32::wide(className);
  WindowSearch search{static_cast<DWORD>(pid), name, nullptr};
  ::EnumWindows(&findWindowOf, reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) {
    error = "it has no window to close";
    return false;
  }
  if (!::PostMessageW(search.found, WM_CLOSE, 0, 0)) {
    error = win32::lastReason();
    return false;
  }
  return true;
}

std::uint32_t systemTickMs() {
  return ::GetTickCount();
}

std::uint64_t systemTickMs64() {
  return ::GetTickCount64();
}

void sleepMs(std::uint32_t ms) {
  ::Sleep(ms);
}

BoxChoice askYesNoCancel(const std::string& title, const std::string& text) {
  switch (::MessageBoxW(nullptr, win32::wide(text).c_str(), win32::wide(title).c_str(),
                        MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON1)) {
    case IDYES:
      return BoxChoice::Yes;
    case IDNO:
      return BoxChoice::No;
    case IDCANCEL:
      return BoxChoice::Cancel;
    default:
      return BoxChoice::Failed;
  }
}

void tellInBox(const NativeWindow* over, const std::string& title, const std::string& text) {
  // Over the game's window, which waits behind it, as a box on the handheld did.
  const HWND owner = over != nullptr ? over->state_->window : nullptr;
  ::MessageBoxW(owner, win32::wide(text).c_str(), win32::wide(title).c_str(),
                MB_OK | MB_ICONWARNING);
}

}  // namespace korvanix::platform
