#include "platform/process.hpp"

#include <windows.h>

// After windows.h: the tool-help header builds on its types.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>

#include "platform/win32/wide.hpp"

namespace korvanix::platform {

namespace {

std::string imageOf(HANDLE process) {
  wchar_t name[4096];
  DWORD length = 4096;
  if (!::QueryFullProcessImageNameW(process, 0, name, &length)) return {};
  return win32::utf8(name, length);
}

}  // namespace

long processId() {
  return static_cast<long>(::GetCurrentProcessId());
}

std::string programFile() {
  wchar_t name[4096];
  const DWORD length = ::GetModuleFileNameW(nullptr, name, 4096);
  if (length == 0 || length >= 4096) return {};
  return win32::forwardSlashes(win32::utf8(name, length));
}

bool runsThisProgram(long pid) {
  const HANDLE other =
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (other == nullptr) return false;
  const std::string theirs = imageOf(other);
  ::CloseHandle(other);
  const std::string ours = imageOf(::GetCurrentProcess());
  // One file, however its name is cased.
  return !ours.empty() &&
         ::CompareStringOrdinal(win32::wide(ours).c_str(), -1, win32::wide(theirs).c_str(), -1,
                                TRUE) == CSTR_EQUAL;
}

bool askToClose(long, std::string& error) {
  // A copy of ours here has no signal to hear: its window will be asked.
  error = "no way to ask another copy to close from here";
  return false;
}

std::vector<long> childProcesses() {
  std::vector<long> found;
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  const DWORD self = ::GetCurrentProcessId();
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
       more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID == self) found.push_back(static_cast<long>(entry.th32ProcessID));
  }
  ::CloseHandle(snapshot);
  return found;
}

void killProcess(long pid) {
  const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return;
  ::TerminateProcess(process, 1);
  ::CloseHandle(process);
}

bool standardErrorIsTerminal() {
  return ::_isatty(::_fileno(stderr)) != 0;
}

void binaryStandardStreams() {
  // The C library would write "\r\n" for every "\n" of a dump.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  ::_setmode(::_fileno(stdin), _O_BINARY);
}

void utf8Arguments(int& argc, char**& argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return;
  // Kept to the end of the process, as the arguments it replaces are.
  static std::vector<std::string> texts;
  static std::vector<char*> pointers;
  texts.clear();
  for (int i = 0; i < count; ++i) texts.push_back(win32::utf8(wide[i], std::wcslen(wide[i])));
  ::LocalFree(wide);
  pointers.clear();
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  argc = count;
  argv = pointers.data();
}

void useUsualFileMask() {
  // Files here carry no permission bits to mask.
}

QuietStandardError::QuietStandardError() {
  std::fflush(stderr);
  saved_ = ::_dup(::_fileno(stderr));
  const int nothing = ::_open("NUL", _O_WRONLY);
  if (saved_ >= 0 && nothing >= 0) ::_dup2(nothing, ::_fileno(stderr));
  if (nothing >= 0) ::_close(nothing);
}

QuietStandardError::~QuietStandardError() {
  std::fflush(stderr);
  if (saved_ < 0) return;
  ::_dup2(saved_, ::_fileno(stderr));
  ::_close(saved_);
}

}  // namespace korvanix::platform
