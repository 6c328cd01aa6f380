#include "platform/profile_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/log.hpp"
#include "platform/user_folders.hpp"

namespace korvanix::platform {

std::string profileLockPath(const std::string& path) {
  // Two names for one file (a link and its target) share one lock.
  char resolved[PATH_MAX];
  const std::string real = ::realpath(path.c_str(), resolved) != nullptr ? resolved : path;
  const std::size_t slash = real.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : real.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? real : real.substr(slash + 1);
  return (slash == std::string::npos ? std::string() : folder) + "." + name + ".lock";
}

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

LockResult ProfileLock::take(const std::string& path, std::string& error) {
  release();
  const std::string lockPath = profileLockPath(path);
  const std::size_t slash = lockPath.rfind('/');
  if (slash != std::string::npos && slash > 0 && !makeFolders(lockPath.substr(0, slash), error)) {
    return LockResult::Unavailable;
  }
  // The holder removes the file as it lets go, so the one locked may be
  // gone by the time we hold it: then again, on the file that stands now.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Only a plain file of ours: never a link someone put there, and never
    // a pipe or a device, which opening alone could disturb.
    struct stat info {};
    if (::lstat(lockPath.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
      error = printable(lockPath) + ": is not a regular file";
      return LockResult::Unavailable;
    }
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    // A lock file we may not write still locks: flock needs only a descriptor.
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
      fd = ::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    }
    if (fd < 0) {
      if (errno == ENOENT) continue;  // removed between the look and the open
      error = printable(lockPath) + ": " + std::strerror(errno);
      return LockResult::Unavailable;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      error = printable(lockPath) + ": is not a regular file";
      return LockResult::Unavailable;
    }
    int locked = 0;
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      const bool taken = errno == EWOULDBLOCK;
      error = taken ? printable(path) + ": in use by another running korvanix"
                    : printable(lockPath) + ": " + std::strerror(errno);
      ::close(fd);
      return taken ? LockResult::InUse : LockResult::Unavailable;
    }
    struct stat now {};
    if (::lstat(lockPath.c_str(), &now) != 0 || !sameFile(now, info)) {
      ::close(fd);
      continue;
    }
    fd_ = fd;
    path_ = lockPath;
    // Who holds it, for a second copy that asks it to close; a lock file we
    // may not write still locks, without the name.
    const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
    if (::ftruncate(fd, 0) == 0) {
      [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
    return LockResult::Held;
  }
  error = printable(lockPath) + ": taken and let go again and again";
  return LockResult::Unavailable;
}

long profileLockHolder(const std::string& path) {
  const int fd =
      ::open(profileLockPath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  char text[32] = {};
  struct stat info {};
  ssize_t got = -1;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) got = ::pread(fd, text, sizeof text - 1, 0);
  ::close(fd);
  if (got <= 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  return pid > 1 && end != text && *end == '\n' ? pid : 0;
}

void ProfileLock::release() {
  if (fd_ < 0) return;
  // Removed while still held, and only if it is still ours: a run that
  // ended leaves nothing beside the profile. One that waits on the old file
  // finds it gone once it holds it, and takes the new one.
  struct stat held {};
  struct stat there {};
  if (::fstat(fd_, &held) == 0 && ::lstat(path_.c_str(), &there) == 0 && sameFile(held, there)) {
    ::unlink(path_.c_str());
  }
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

}  // namespace korvanix::platform
