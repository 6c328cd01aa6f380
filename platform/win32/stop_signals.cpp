#include "platform/stop_signals.hpp"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cwchar>

#include "platform/win32/wide.hpp"

// The console's Ctrl+C, Ctrl+Break and close stand for the signals: Ctrl+C
// and Ctrl+Break for SIGINT, a closed console, a log-off or a shut-down for
// SIGTERM.
namespace korvanix::platform {

namespace {

std::atomic<int> noted{0};
bool caught = false;

// A message box of ours that is up when a stop comes would hold the close
// path until someone answered it: it is closed as its Cancel (or its OK)
// would close it, and the window's close path goes on from there.
BOOL CALLBACK closeOurBox(HWND window, LPARAM) {
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  wchar_t kind[16] = {};
  if (owner == ::GetCurrentProcessId() && ::GetClassNameW(window, kind, 16) > 0 &&
      std::wcscmp(kind, L"#32770") == 0) {
    ::PostMessageW(window, WM_CLOSE, 0, 0);
  }
  return TRUE;
}

BOOL WINAPI noteConsoleEvent(DWORD event) {
  const bool closing =
      event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  noted.store(closing ? SIGTERM : SIGINT, std::memory_order_relaxed);
  ::EnumWindows(closeOurBox, 0);
  // The system ends the process once this returns from a close: the close
  // path has until then (the system allows five seconds) to keep the play.
  if (closing) ::Sleep(4500);
  return TRUE;
}

}  // namespace

void catchStopSignals() {
  if (caught) return;
  caught = true;
  noted.store(0);
  ::SetConsoleCtrlHandler(noteConsoleEvent, TRUE);
}

void releaseStopSignals() {
  if (!caught) return;
  caught = false;
  ::SetConsoleCtrlHandler(noteConsoleEvent, FALSE);
}

int stopSignalNoted() {
  return noted.load(std::memory_order_relaxed);
}

void endByStopSignal(int signal) {
  releaseStopSignals();
  // As a shell reports a process a signal ended.
  std::_Exit(128 + signal);
}

void ignoreFileSizeSignal() {
  // No file-size signal here: a write past a limit fails, and says so.
}

}  // namespace korvanix::platform
