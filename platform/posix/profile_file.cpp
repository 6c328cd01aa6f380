#include "platform/profile_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/log.hpp"
#include "platform/user_folders.hpp"

namespace korvanix::platform {

namespace {

constexpr std::string_view SAVING = SAVE_TEMPORARY_MARK;

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string reason(const std::string& path, const char* what) {
  return printable(path) + ": " + what;
}

// While the file is written, a file-size limit makes write() fail with
// EFBIG instead of killing the game with SIGXFSZ.
class IgnoreFileSizeSignal {
 public:
  IgnoreFileSizeSignal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    saved_ = ::sigaction(SIGXFSZ, &ignore, &previous_) == 0;
  }
  ~IgnoreFileSizeSignal() {
    if (saved_) ::sigaction(SIGXFSZ, &previous_, nullptr);
  }
  IgnoreFileSizeSignal(const IgnoreFileSizeSignal&) = delete;
  IgnoreFileSizeSignal& operator=(const IgnoreFileSizeSignal&) = delete;

 private:
  struct sigaction previous_ {};
  bool saved_ = false;
};

bool writeAll(int fd, std::string_view text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

mode_t currentUmask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace

ReadResult readPlayerFile(const std::string& path, std::string& text, std::string& error,
                          std::size_t limit) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return ReadResult::Missing;
    error = reason(path, std::strerror(errno));
    return ReadResult::Unreadable;
  }
  if (::stat(path.c_str(), &info) != 0) {
    error = reason(path, errno == ENOENT ? "is a link to nothing" : std::strerror(errno));
    return ReadResult::Unreadable;
  }
  // A folder or a device where the file should be is never opened.
  if (!S_ISREG(info.st_mode)) {
    error = reason(path, "is not a regular file");
    return ReadResult::Unreadable;
  }
  // Without a read bit the player made it unreadable, to root as well, as
  // a save leaves a file without a write bit alone.
  if ((info.st_mode & 0444) == 0) {
    error = reason(path, "cannot be read");
    return ReadResult::Unreadable;
  }
  // Non-blocking, so a pipe put there after the look above cannot hang us.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = reason(path, errno == EACCES ? "cannot be read" : std::strerror(errno));
    return ReadResult::Unreadable;
  }
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    error = reason(path, "is not a regular file");
    return ReadResult::Unreadable;
  }
  text.clear();
  char chunk[4096];
  int failure = 0;
  while (text.size() < limit) {
    const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, limit - text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failure = errno;
    if (n <= 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (failure != 0) {
    text.clear();
    error = reason(path, std::strerror(failure));
    return ReadResult::Unreadable;
  }
  return ReadResult::Read;
}

bool readProfileText(const std::string& path, std::string& text) {
  std::string ignored;
  return readPlayerFile(path, text, ignored) == ReadResult::Read;
}

namespace {

// What a replace would replace: the file itself, or the regular file a link
// names (`exists`, with its `info`), or nothing yet; false, with the reason,
// for anything that must not be replaced.
bool replaceTarget(const std::string& path, std::string& target, struct stat& info, bool& exists,
                   std::string& error) {
  target = path;
  exists = false;
  if (::lstat(path.c_str(), &info) == 0) {
    exists = true;
    if (S_ISLNK(info.st_mode)) {
      char resolved[PATH_MAX];
      if (::stat(path.c_str(), &info) != 0 || ::realpath(path.c_str(), resolved) == nullptr) {
        error = reason(path, "is a link to nothing");
        return false;
      }
      target = resolved;
    }
    if (!S_ISREG(info.st_mode)) {
      error = reason(path, "is not a regular file");
      return false;
    }
    // A file without a write bit stays as it is, even for root: the player
    // made it read-only.
    if ((info.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) {
      error = reason(path, "is read-only");
      return false;
    }
    // Nor is one replaced that could not be read: what it holds was never
    // seen, so nothing written now can stand for it.
    if ((info.st_mode & 0444) == 0 || ::access(target.c_str(), R_OK) != 0) {
      error = reason(path, "cannot be read");
      return false;
    }
  } else if (errno != ENOENT) {
    error = reason(path, std::strerror(errno));
    return false;
  }
  return true;
}

// A temporary beside `target`, in its folder (made when missing); -1 with
// the reason.
// The temporary is locked while it is written, so the next run knows one
// that was left by a save killed half-way (no lock) from one being written
// now by another copy (locked), without asking after a process number that
// may have been given to another process since.
int makeTemporary(const std::string& target, bool exists, std::string& temporary,
                  std::string& error) {
  const std::string folder = folderOf(target);
  if (!exists && !makeFolders(folder, error)) return -1;
  for (int attempt = 0; attempt < 10; ++attempt) {
    temporary = folder + "/." + nameOf(target) + std::string(SAVING) + std::to_string(::getpid()) +
                ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
      error = reason(folder, std::strerror(errno));
      return -1;
    }
    struct stat info {};
    // A sweep that came between making it and locking it took it away:
    // another one, then.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &info) == 0 && info.st_nlink > 0) {
      return fd;
    }
    ::close(fd);
  }
  error = reason(folder, "no temporary could be kept there");
  return -1;
}

}  // namespace

bool checkReplaceable(const std::string& path, std::string& error) {
  std::string target;
  struct stat info {};
  bool exists = false;
  if (!replaceTarget(path, target, info, exists, error)) return false;
  std::string temporary;
  const int fd = makeTemporary(target, exists, temporary, error);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(temporary.c_str());
  return true;
}

ReplacingFile::~ReplacingFile() {
  drop();
}

void ReplacingFile::drop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool ReplacingFile::open(const std::string& path, std::string& error) {
  drop();
  path_ = path;
  reason_.clear();
  struct stat info {};
  bool exists = false;
  if (!replaceTarget(path, target_, info, exists, error)) return false;
  fd_ = makeTemporary(target_, exists, temporary_, error);
  if (fd_ < 0) {
    temporary_.clear();
    return false;
  }
  // mkstemp makes it 0600: give it the old file's mode and owner, or what a
  // new file gets under the umask.
  if (exists) {
    ::fchmod(fd_, info.st_mode & 07777);
    if (::fchown(fd_, info.st_uid, info.st_gid) != 0) {
      // Only root can give a file away; anyone else already owns it.
    }
  } else {
    ::fchmod(fd_, 0666 & ~currentUmask());
  }
  return true;
}

bool ReplacingFile::write(std::string_view bytes) {
  if (fd_ < 0) return false;
  const IgnoreFileSizeSignal noSignal;
  if (writeAll(fd_, bytes)) return true;
  reason_ = std::strerror(errno);
  return false;
}

bool ReplacingFile::writeAt(std::uint64_t at, std::string_view bytes) {
  if (fd_ < 0) return false;
  const IgnoreFileSizeSignal noSignal;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reason_ = std::strerror(n < 0 ? errno : EIO);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool ReplacingFile::commit(std::string& error) {
  if (fd_ < 0) {
    error = platform::reason(path_, reason_.empty() ? "was not opened" : reason_.c_str());
    return false;
  }
  bool ok = reason_.empty() && ::fsync(fd_) == 0;
  if (!ok && reason_.empty()) reason_ = std::strerror(errno);
  if (::close(fd_) != 0 && ok) {
    ok = false;
    reason_ = std::strerror(errno);
  }
  fd_ = -1;
  if (ok && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    ok = false;
    reason_ = std::strerror(errno);
  }
  if (!ok) {
    drop();
    error = platform::reason(path_, reason_.c_str());
    return false;
  }
  temporary_.clear();
  // The rename itself lasts once the folder is on the disk too.
  const int folderFd = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return true;
}

bool isReadOnlyFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0;
}

void copyPermissions(const std::string& original, const std::string& copy) {
  struct stat info {};
  if (::stat(original.c_str(), &info) == 0) ::chmod(copy.c_str(), info.st_mode & 07777);
}

void removeStaleSaves(const std::string& path) {
  // Beside the profile, and beside the file it links to.
  std::string places[2] = {path, {}};
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr && path != resolved) places[1] = resolved;
  for (const std::string& place : places) {
    if (place.empty()) continue;
    const std::string folder = folderOf(place);
    const std::string name = nameOf(place);
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) continue;
    while (const dirent* entry = ::readdir(listing)) {
      long pid = 0;
      if (!isSaveTemporary(entry->d_name, name, pid)) continue;
      // A save still running holds its temporary locked and is left alone;
      // one whose writer is gone, however it went, is not.
      const int fd =
          ::openat(::dirfd(listing), entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
      if (fd < 0) continue;
      struct stat info {};
      if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::unlinkat(::dirfd(listing), entry->d_name, 0);
      }
      ::close(fd);
    }
    ::closedir(listing);
  }
}

}  // namespace korvanix::platform
