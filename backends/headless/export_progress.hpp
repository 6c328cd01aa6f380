// How far a long export is, on standard error: on a terminal one line
// rewritten four times a second, elsewhere a line at each quarter.
#pragma once
#include <chrono>
#include <string>

namespace korvanix::headless {

class ExportProgress {
 public:
  ExportProgress(std::string name, bool shown);
  void update(double fraction);
  void done();

 private:
  std::string name_;
  bool shown_;
  bool terminal_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_{};
  int quarter_ = 0;
  bool written_ = false;
};

}  // namespace korvanix::headless
