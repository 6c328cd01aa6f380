/*
 * Opens a path without blocking and reads it through the descriptor that open() keeps in handle_.
 * Kind and size come from that same descriptor, so they describe the file being read even if the
 * path is renamed meanwhile. Both have meaning only after open() returned true.
 */
#include "platform/reading_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvanix::platform {

bool ReadingFile::open(const std::string& path, std::string& reason) {
  close();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // The reason is taken before the close, which may change errno.
    reason = std::strerror(errno);
    ::close(fd);
    return false;
  }
  handle_ = fd;
  kind_ = S_ISREG(info.st_mode)                            ? FileKind::Regular
          : S_ISDIR(info.st_mode)                          ? FileKind::Folder
          : S_ISFIFO(info.st_mode)                         ? FileKind::Pipe
          : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? FileKind::Device
                                                           : FileKind::Other;
  size_ = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  return true;
}

std::int64_t ReadingFile::read(char* into, std::size_t most, std::string& reason) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), into, most);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) reason = std::strerror(errno);
    return n;
  }
}

void ReadingFile::close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  // A second close, the destructor's included, then does nothing.
  handle_ = -1;
}

}  // namespace korvanix::platform
