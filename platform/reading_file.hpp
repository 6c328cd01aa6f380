// A file from outside read through its handle (a replay, a session script):
// opened without blocking, so a pipe or a device named there is refused by
// its kind at once instead of waiting for a writer that never comes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace korvanix::platform {

enum class FileKind : std::uint8_t { Regular, Folder, Pipe, Device, Other };

class ReadingFile {
 public:
  ReadingFile() = default;
  ReadingFile(const ReadingFile&) = delete;
  ReadingFile& operator=(const ReadingFile&) = delete;
  ~ReadingFile() { close(); }

  // False with the reason when nothing can be opened there; a folder opens,
  // and says so by its kind().
  bool open(const std::string& path, std::string& reason);
  FileKind kind() const { return kind_; }
  // The size when it was opened.
  std::uint64_t size() const { return size_; }
  // Up to `most` bytes: how many came, 0 at the end, -1 with the reason.
  std::int64_t read(char* into, std::size_t most, std::string& reason);
  void close();

 private:
  std::intptr_t handle_ = -1;
  FileKind kind_ = FileKind::Other;
  std::uint64_t size_ = 0;
};

}  // namespace korvanix::platform
