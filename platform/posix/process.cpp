#include "platform/process.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace korvanix::platform {

namespace {

std::string linkText(const std::string& link) {
  char text[4096];
  const ssize_t length = ::readlink(link.c_str(), text, sizeof text);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) return {};
  return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace

long processId() {
  return static_cast<long>(::getpid());
}

std::string programFile() {
  return linkText("/proc/self/exe");
}

bool runsThisProgram(long pid) {
  const std::string ours = programFile();
  return !ours.empty() && ours == linkText("/proc/" + std::to_string(pid) + "/exe");
}

bool askToClose(long pid, std::string& error) {
  // SIGTERM takes the other copy's close path.
  if (::kill(static_cast<pid_t>(pid), SIGTERM) == 0) return true;
  error = std::strerror(errno);
  return false;
}

std::vector<long> childProcesses() {
  std::vector<long> found;
  const pid_t self = ::getpid();
  DIR* folder = ::opendir("/proc");
  if (folder == nullptr) return found;
  while (const dirent* entry = ::readdir(folder)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The name in parentheses may hold anything: the fields follow the last ')'.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && parent == self) {
      found.push_back(pid);
    }
  }
  ::closedir(folder);
  return found;
}

void killProcess(long pid) {
  ::kill(static_cast<pid_t>(pid), SIGKILL);
}

bool standardErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

void binaryStandardStreams() {
  // Here a byte written is the byte that arrives.
}

void utf8Arguments(int&, char**&) {
  // Here they are the bytes the caller gave, UTF-8 on every desktop.
}

void useUsualFileMask() {
  ::umask(022);
}

QuietStandardError::QuietStandardError() {
  std::fflush(stderr);
  saved_ = ::dup(STDERR_FILENO);
  const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved_ >= 0 && nothing >= 0) ::dup2(nothing, STDERR_FILENO);
  if (nothing >= 0) ::close(nothing);
}

QuietStandardError::~QuietStandardError() {
  std::fflush(stderr);
  if (saved_ < 0) return;
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
}

}  // namespace korvanix::platform
