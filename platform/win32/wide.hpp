// What every Win32 file of the seam shares: names are UTF-8 in the program
// and UTF-16 at the system, and the system's reasons read as on Linux.
#pragma once
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace korvanix::platform::win32 {

inline std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
  return out;
}

inline std::string utf8(const wchar_t* text, std::size_t size) {
  if (size == 0) return {};
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), out.data(), length, nullptr,
                        nullptr);
  return out;
}

inline std::string utf8(const std::wstring& text) {
  return utf8(text.data(), text.size());
}

// The system's paths with forward slashes, as every path of ours is split.
inline std::string forwardSlashes(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// The errno a Win32 error stands for, so a reason reads as it does on Linux.
inline int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

inline std::string reasonOf(DWORD error) {
  const int number = errnoOf(error);
  if (number != EIO) return std::strerror(number);
  return "system error " + std::to_string(error);
}

inline std::string lastReason() {
  return reasonOf(::GetLastError());
}

inline HANDLE handleOf(std::intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

inline std::intptr_t valueOf(HANDLE handle) {
  return reinterpret_cast<std::intptr_t>(handle);
}

inline std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  // "C:/" keeps its slash: "C:" alone is the drive's current folder.
  if (slash == 2 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, slash);
}

inline std::string nameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a name leads to, links followed, as the system names it;
// empty when nothing can be opened there.
inline std::string finalPath(const std::string& path) {
  const HANDLE file =
      ::CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  wchar_t buffer[4096];
  const DWORD length = ::GetFinalPathNameByHandleW(file, buffer, 4096, FILE_NAME_NORMALIZED);
  ::CloseHandle(file);
  if (length == 0 || length >= 4096) return {};
  std::wstring name(buffer, length);
  // The long-path prefix is the system's, not the player's.
  if (name.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    name = L"\\\\" + name.substr(8);
  } else if (name.rfind(L"\\\\?\\", 0) == 0) {
    name = name.substr(4);
  }
  return forwardSlashes(utf8(name));
}

}  // namespace korvanix::platform::win32
