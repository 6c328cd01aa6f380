#include "backends/headless/export_output.hpp"

#include "platform/folder.hpp"
#include "platform/stop_signals.hpp"

namespace korvanix::headless {

namespace {

// Written out a megabyte at a time.
constexpr std::size_t BUFFERED_BYTES = std::size_t{1} << 20;

}  // namespace

ExportOutput::~ExportOutput() {
  file_.drop();
  if (open_) platform::releaseStopSignals();
}

bool ExportOutput::open(const std::string& path, std::string& error) {
  if (!file_.open(path, error)) return false;
  open_ = true;
  platform::catchStopSignals();
  return true;
}

bool ExportOutput::append(std::string_view bytes) {
  buffer_.append(bytes);
  size_ += bytes.size();
  return buffer_.size() < BUFFERED_BYTES || flush();
}

bool ExportOutput::patch(std::uint64_t at, std::string_view bytes) {
  if (!flush()) return false;
  if (file_.writeAt(at, bytes)) return true;
  reason_ = file_.reason();
  return false;
}

bool ExportOutput::flush() {
  const bool ok = file_.write(buffer_);
  buffer_.clear();
  if (!ok && reason_.empty()) reason_ = file_.reason();
  return ok;
}

bool ExportOutput::commit(std::string& error) {
  stopIfAsked();
  if (!flush()) {
    file_.commit(error);  // the reason, and the temporary removed
    return false;
  }
  if (!file_.commit(error)) return false;
  platform::releaseStopSignals();
  open_ = false;
  return true;
}

void ExportOutput::stopIfAsked() {
  if (!open_) return;
  if (const int signal = platform::stopSignalNoted(); signal != 0) {
    file_.drop();
    platform::endByStopSignal(signal);
  }
}

bool checkOutput(const std::string& path, std::string& error) {
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 &&
      !platform::isFolder(path.substr(0, slash), error)) {
    return false;
  }
  platform::removeStaleSaves(path);
  return platform::checkReplaceable(path, error);
}

}  // namespace korvanix::headless
