#include "platform/folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/log.hpp"

namespace korvanix::platform {

std::vector<FolderEntry> listFolder(const std::string& folder) {
  std::vector<FolderEntry> entries;
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return entries;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    FolderEntry found;
    found.name = name;
    found.kind = S_ISREG(info.st_mode)   ? FolderEntry::Kind::File
                 : S_ISLNK(info.st_mode) ? FolderEntry::Kind::Link
                                         : FolderEntry::Kind::Other;
    found.modifiedSeconds = info.st_mtime > 0 ? static_cast<std::uint64_t>(info.st_mtime) : 0;
    entries.push_back(std::move(found));
  }
  ::closedir(listing);
  return entries;
}

bool isFolder(const std::string& path, std::string& error) {
  struct stat info {};
  const bool found = ::stat(path.c_str(), &info) == 0;
  if (found && S_ISDIR(info.st_mode)) return true;
  error = std::strerror(found ? ENOTDIR : errno);
  return false;
}

bool pathExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool removePlainFile(const std::string& path, std::string& error) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return true;
    error = printable(path) + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = printable(path) + ": is not a plain file, left where it is";
    return false;
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    error = printable(path) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool removeFileOrLink(const std::string& path, std::string& error) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return true;
    error = printable(path) + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    error = printable(path) + ": is a folder, left where it is";
    return false;
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    error = printable(path) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool moveAsideNumbered(const std::string& path, const std::string& suffix, std::string& aside,
                       std::string& error) {
  for (int number = 1; number < 1000; ++number) {
    // Appended, not "-" + a string: g++ 12 at -O3 takes that for an
    // overlapping copy and stops the build under -Werror=restrict.
    aside = path + suffix;
    if (number > 1) {
      aside.append(1, '-');
      aside.append(std::to_string(number));
    }
    // Renamed only where nothing stands: the kernel's no-replace rename, or
    // where a file system has none, a second name and then the first gone.
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      return true;
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) break;
#endif
    if (::link(path.c_str(), aside.c_str()) == 0) {
      ::unlink(path.c_str());
      return true;
    }
    if (errno == EEXIST) continue;
    // A file system with no second names (the browser's): one process
    // alone writes there, so looking first is as good.
    if (pathExists(aside)) continue;
    if (::rename(path.c_str(), aside.c_str()) == 0) return true;
    break;
  }
  error = errno == EEXIST ? std::string("a thousand are set aside already") : std::strerror(errno);
  return false;
}

bool readFileEnds(const std::string& path, std::size_t bytes, std::string& head, std::string& tail,
                  std::uint64_t& size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  size = ok ? static_cast<std::uint64_t>(info.st_size) : 0;
  auto readAt = [&](std::string& out, std::uint64_t at, std::size_t count) {
    out.assign(count, '\0');
    std::size_t got = 0;
    while (ok && got < count) {
      const ssize_t n = ::pread(fd, out.data() + got, count - got, static_cast<off_t>(at + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    out.resize(got);
  };
  const std::size_t count = ok ? static_cast<std::size_t>(std::min<std::uint64_t>(bytes, size)) : 0;
  readAt(head, 0, count);
  readAt(tail, size - count, count);
  ::close(fd);
  return ok;
}

namespace {

// The real folder of `path` and its last name: what a path that need not
// exist yet names.
std::string placeOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved) == nullptr) return path;
  return std::string(resolved) + "/" + name;
}

}  // namespace

bool samePlace(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  }
  return placeOf(a) == placeOf(b);
}

}  // namespace korvanix::platform

namespace korvanix::platform {

Presence presenceAt(const std::string& path, std::string& reason) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return Presence::Something;
  if (errno == ENOENT) return Presence::Nothing;
  reason = std::strerror(errno);
  return Presence::Unknown;
}

bool reachesSomething(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

}  // namespace korvanix::platform
