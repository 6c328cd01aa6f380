// Where an export writes: the player's file at the path asked for, written
// beside it and put in place whole (platform::ReplacingFile: links
// followed, its permissions kept, a temporary the next run sweeps should
// this one be killed). A stop signal while it is written removes it and
// ends the run as the signal would.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "backends/headless/webm_writer.hpp"
#include "platform/profile_file.hpp"

namespace korvanix::headless {

class ExportOutput final : public ByteSink {
 public:
  ~ExportOutput() override;

  // False with the reason; nothing at the path is touched.
  bool open(const std::string& path, std::string& error);
  bool append(std::string_view bytes) override;
  bool patch(std::uint64_t at, std::string_view bytes) override;
  std::uint64_t size() const override { return size_; }
  // Put in place whole; false with the reason, the old file as it was.
  bool commit(std::string& error);
  const std::string& reason() const { return reason_; }

  // Between two pieces of work: a stop signal noted drops what was written
  // and ends the run, as the signal would have.
  void stopIfAsked();

 private:
  bool flush();

  platform::ReplacingFile file_;
  bool open_ = false;
  std::string buffer_;
  std::uint64_t size_ = 0;
  std::string reason_;
};

// Whether a file may be written at `path`: its folder is there (a mistyped
// folder is an error, not a tree of new folders) and what stands there may
// be replaced. What a killed export left beside it is swept first.
bool checkOutput(const std::string& path, std::string& error);

}  // namespace korvanix::headless
