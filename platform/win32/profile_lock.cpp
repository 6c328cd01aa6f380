#include "platform/profile_lock.hpp"

#include <cstdlib>

#include "platform/log.hpp"
#include "platform/user_folders.hpp"
#include "platform/win32/wide.hpp"

namespace korvanix::platform {

using win32::handleOf;
using win32::wide;

namespace {

// The byte locked lies far past the end, so the holder's number at the
// start stays readable to a second copy while the lock is held.
constexpr DWORD LOCKED_BYTE_HIGH = 1;

}  // namespace

std::string profileLockPath(const std::string& path) {
  // Two names for one file (a link and its target) share one lock.
  const std::string resolved = win32::finalPath(path);
  const std::string real = resolved.empty() ? path : resolved;
  const std::size_t slash = real.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "" : real.substr(0, slash + 1);
  return folder + "." + win32::nameOf(real) + ".lock";
}

LockResult ProfileLock::take(const std::string& path, std::string& error) {
  release();
  const std::string lockPath = profileLockPath(path);
  const std::size_t slash = lockPath.find_last_of("/\\");
  if (slash != std::string::npos && slash > 0 && !makeFolders(lockPath.substr(0, slash), error)) {
    return LockResult::Unavailable;
  }
  // The holder removes the file as it lets go, so the one locked may be
  // on its way out by the time we hold it: then again, on the file that
  // stands now.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const DWORD attributes = ::GetFileAttributesW(wide(lockPath).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      error = printable(lockPath) + ": is not a regular file";
      return LockResult::Unavailable;
    }
    // Shared every way: the lock is the locked byte, not the open file, and
    // the holder removes the file while it still holds it.
    constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE file = ::CreateFileW(wide(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE, SHARE_ALL,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A lock file we may not write still locks.
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
      file = ::CreateFileW(wide(lockPath).c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) {
      error = printable(lockPath) + ": " + win32::lastReason();
      return LockResult::Unavailable;
    }
    if (::GetFileType(file) != FILE_TYPE_DISK) {
      ::CloseHandle(file);
      error = printable(lockPath) + ": is not a regular file";
      return LockResult::Unavailable;
    }
    OVERLAPPED where{};
    where.OffsetHigh = LOCKED_BYTE_HIGH;
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
      const DWORD why = ::GetLastError();
      ::CloseHandle(file);
      const bool taken = why == ERROR_LOCK_VIOLATION || why == ERROR_IO_PENDING;
      error = taken ? printable(path) + ": in use by another running korvanix"
                    : printable(lockPath) + ": " + win32::reasonOf(why);
      return taken ? LockResult::InUse : LockResult::Unavailable;
    }
    FILE_STANDARD_INFO standing{};
    if (!::GetFileInformationByHandleEx(file, FileStandardInfo, &standing, sizeof standing) ||
        standing.DeletePending) {
      ::CloseHandle(file);
      continue;
    }
    fd_ = win32::valueOf(file);
    path_ = lockPath;
    // Who holds it, for a second copy that asks it to close.
    const std::string pid = std::to_string(::GetCurrentProcessId()) + "\n";
    DWORD written = 0;
    if (::SetEndOfFile(file)) {
      ::WriteFile(file, pid.data(), static_cast<DWORD>(pid.size()), &written, nullptr);
    }
    return LockResult::Held;
  }
  error = printable(lockPath) + ": taken and let go again and again";
  return LockResult::Unavailable;
}

long profileLockHolder(const std::string& path) {
  const HANDLE file = ::CreateFileW(wide(profileLockPath(path)).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  char text[32] = {};
  DWORD got = 0;
  const bool read = ::GetFileType(file) == FILE_TYPE_DISK &&
                    ::ReadFile(file, text, sizeof text - 1, &got, nullptr) != 0;
  ::CloseHandle(file);
  if (!read || got == 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  return pid > 1 && end != text && *end == '\n' ? pid : 0;
}

void ProfileLock::release() {
  if (fd_ == -1) return;
  // Removed while still held: a run that ended leaves nothing beside the
  // profile. The file is shared for deletion, so it goes at once.
  ::DeleteFileW(wide(path_).c_str());
  ::CloseHandle(handleOf(fd_));
  fd_ = -1;
  path_.clear();
}

}  // namespace korvanix::platform
