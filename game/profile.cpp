#include "game/profile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace korvanix::game {

namespace {

void skipWhiteSpace(std::FILE* file) {
  int c;
  while ((c = std::fgetc(file)) != EOF && std::isspace(c)) {
  }
  if (c != EOF) std::ungetc(c, file);
}

// One "%d": white space, an optional sign, then digits. Unlike the C
// library's, a number outside the 32-bit range is a failed conversion
// rather than undefined behaviour.
bool readOneValue(std::FILE* file, std::int32_t& out) {
  skipWhiteSpace(file);
  int c = std::fgetc(file);
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = (c == '-');
    c = std::fgetc(file);
  }
  if (c == EOF || !std::isdigit(c)) {
    if (c != EOF) std::ungetc(c, file);
    return false;
  }
  std::int64_t magnitude = 0;
  bool inRange = true;
  while (c != EOF && std::isdigit(c)) {
    if (inRange) {
      magnitude = magnitude * 10 + (c - '0');
      if (magnitude > std::int64_t{INT32_MAX} + 1) inRange = false;
    }
    c = std::fgetc(file);
  }
  if (c != EOF) std::ungetc(c, file);
  if (!inRange) return false;
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX || value < INT32_MIN) return false;
  out = static_cast<std::int32_t>(value);
  return true;
}

}  // namespace

int readProfileValues(std::FILE* file, std::int32_t* const fields[PROFILE_FIELD_COUNT]) {
  for (int i = 0; i < PROFILE_FIELD_COUNT; ++i) {
    std::int32_t value = 0;
    if (!readOneValue(file, value)) return i;
    *fields[i] = value;
    skipWhiteSpace(file);
  }
  return PROFILE_FIELD_COUNT;
}

bool readProfileFile(const std::string& path, std::int32_t* const fields[PROFILE_FIELD_COUNT]) {
  // A folder or a device where the profile should be counts as no profile.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  readProfileValues(file, fields);
  std::fclose(file);
  return true;
}

bool writeProfileFile(const std::string& path, const std::int32_t values[PROFILE_FIELD_COUNT],
                      std::string& error) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  std::error_code ec;
  if (target.has_parent_path()) {
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
      error = "cannot create " + target.parent_path().string() + ": " + ec.message();
      return false;
    }
  }
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    error = "cannot write beside " + path + ": " + std::strerror(errno);
    return false;
  }
  char text[PROFILE_FIELD_COUNT * 13];
  int length = 0;
  for (int i = 0; i < PROFILE_FIELD_COUNT; ++i) {
    length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), "%d\n",
                            values[i]);
  }
  bool ok = true;
  for (int written = 0; ok && written < length;) {
    const ssize_t n = ::write(fd, text + written, static_cast<std::size_t>(length - written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      written += static_cast<int>(n);
  }
  ::fchmod(fd, 0644);
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace korvanix::game
