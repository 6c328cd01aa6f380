/*
 * Opens a path for reading, sorts it by kind from the open handle, and hands out its bytes piece
 * by piece. open() first closes whatever was held before; read() gives a byte count, 0 at the end,
 * or -1 with a reason. close() leaves handle_ at -1, so a second call does nothing.
 */
#include "platform/reading_file.hpp"

#include <algorithm>

#include "platform/win32/wide.hpp"

namespace korvanix::platform {

using win32::handleOf;

bool ReadingFile::open(const std::string& path, std::string& reason) {
  close();
  // Backup semantics open a folder too, so that it is refused by its kind;
  // shared every way, so a file another program holds open still reads.
  const HANDLE file = ::CreateFileW(win32::wide(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    reason = win32::lastReason();
    return false;
  }
  handle_ = win32::valueOf(file);
  size_ = 0;
  switch (::GetFileType(file)) {
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION info{};
      if (!::GetFileInformationByHandle(file, &info)) {
        reason = win32::lastReason();
        close();
        return false;
      }
      const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      kind_ = folder ? FileKind::Folder : FileKind::Regular;
      // Two 32-bit halves make the size: high 1 and low 5 give 4294967301.
      size_ = folder ? 0 : (std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow);
      break;
    }
    case FILE_TYPE_PIPE:
      kind_ = FileKind::Pipe;
      break;
    case FILE_TYPE_CHAR:
      kind_ = FileKind::Device;
      break;
    default:
      kind_ = FileKind::Other;
  }
  return true;
}

std::int64_t ReadingFile::read(char* into, std::size_t most, std::string& reason) {
  DWORD got = 0;
  // ReadFile counts in 32 bits, so a larger request is cut to 1 GiB; a bare cast would turn 4 GiB
  // into 0.
  const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(most, 1u << 30));
  if (!::ReadFile(handleOf(handle_), into, asked, &got, nullptr)) {
    // A writer closing its end of the pipe is the end of the data, not a failure.
    if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
    reason = win32::lastReason();
    return -1;
  }
  return got;
}

void ReadingFile::close() {
  if (handle_ != -1) ::CloseHandle(handleOf(handle_));
  handle_ = -1;
}

}  // namespace korvanix::platform
