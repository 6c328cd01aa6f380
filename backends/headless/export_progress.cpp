#include "backends/headless/export_progress.hpp"

#include <cstdio>

#include "platform/process.hpp"

namespace korvanix::headless {

ExportProgress::ExportProgress(std::string name, bool shown)
    : name_(std::move(name)),
      shown_(shown),
      terminal_(platform::standardErrorIsTerminal()),
      start_(std::chrono::steady_clock::now()) {}

void ExportProgress::update(double fraction) {
  if (!shown_ || fraction <= 0.0) return;
  const auto now = std::chrono::steady_clock::now();
  if (terminal_) {
    if (now - last_ < std::chrono::milliseconds(250)) return;
  } else {
    // Off a terminal, a line at each quarter.
    const int quarter = static_cast<int>(fraction * 4);
    if (quarter <= quarter_ || quarter >= 4) return;
    quarter_ = quarter;
  }
  last_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const auto left = static_cast<long>(elapsed * (1.0 - fraction) / fraction + 0.5);
  std::fprintf(stderr, "%skorvanix: %s: %3d %%, %ld:%02ld left%s", terminal_ ? "\r" : "",
               name_.c_str(), static_cast<int>(fraction * 100), left / 60, left % 60,
               terminal_ ? "\033[K" : "\n");
  std::fflush(stderr);
  written_ = true;
}

void ExportProgress::done() {
  if (written_ && terminal_) std::fputs("\r\033[K", stderr);
}

}  // namespace korvanix::headless
