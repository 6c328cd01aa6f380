/*
 * Reads a profile, and replaces it by writing a new file beside it and moving that over the old
 * one. A save takes ReplacingFile through open, then write and writeAt as needed, then commit. On
 * the way replaceTarget follows a link and refuses what must stay, and makeTemporary opens the new
 * file in the target's folder. Between calls, fd_, temporary_ and reason_ hold the state, and a
 * failed write noted in reason_ makes commit refuse. The old content stays in place until commit
 * moves the new file there, and removeStaleSaves clears temporaries that a killed run left.
 */
#include "platform/profile_file.hpp"

#include <algorithm>
#include <random>

#include "platform/log.hpp"
#include "platform/user_folders.hpp"
#include "platform/win32/wide.hpp"

namespace korvanix::platform {

using win32::handleOf;
using win32::wide;

namespace {

std::string reason(const std::string& path, const std::string& what) {
  return printable(path) + ": " + what;
}

// A missing folder counts like a missing file, so a first save into a folder not made yet gets as
// far as makeTemporary, which makes it.
bool gone(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// With deletion shared too, a handle opened here does not stop another process from renaming or
// removing the file meanwhile.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Fails with INVALID_HANDLE_VALUE, not null, and never creates or empties a file, so replaceTarget
// can use it as a mere probe. The caller closes the handle.
HANDLE openExisting(const std::string& path, DWORD access) {
  return ::CreateFileW(wide(path).c_str(), access, SHARE_ALL, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool writeAll(HANDLE file, std::string_view bytes, std::string& why) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    // WriteFile takes a 32-bit count, so a larger size would be cut by the cast. 2.5 GiB goes out
    // as 1 GiB, 1 GiB and 0.5 GiB.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
    DWORD n = 0;
    // A write that succeeds but takes no bytes is a failure as well, or the loop would never end.
    // Empty input does not get here and counts as written.
    if (!::WriteFile(file, bytes.data() + written, chunk, &n, nullptr) || n == 0) {
      why = n == 0 && ::GetLastError() == ERROR_SUCCESS ? std::strerror(EIO) : win32::lastReason();
      return false;
    }
    written += n;
  }
  return true;
}

}  // namespace

// Missing leaves both `text` and `error` as they were, so a caller can tell a first run from a
// file that is there but cannot be used. A file longer than `limit` is cut there and still counts
// as Read.
ReadResult readPlayerFile(const std::string& path, std::string& text, std::string& error,
                          std::size_t limit) {
  DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD why = ::GetLastError();
    if (gone(why)) return ReadResult::Missing;
    error = reason(path, win32::reasonOf(why));
    return ReadResult::Unreadable;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && win32::finalPath(path).empty()) {
    error = reason(path, "is a link to nothing");
    return ReadResult::Unreadable;
  }
  // A folder or a device where the file should be is never read.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = reason(path, "is not a regular file");
    return ReadResult::Unreadable;
  }
  const HANDLE file = openExisting(path, GENERIC_READ);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD why = ::GetLastError();
    error = reason(path, why == ERROR_ACCESS_DENIED ? "cannot be read" : win32::reasonOf(why));
    return ReadResult::Unreadable;
  }
  // Attributes alone do not tell a disk file from a device or a pipe, so the open handle is asked
  // before anything is read.
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    ::CloseHandle(file);
    error = reason(path, "is not a regular file");
    return ReadResult::Unreadable;
  }
  text.clear();
  char chunk[4096];
  std::string failure;
  while (text.size() < limit) {
    DWORD n = 0;
    // Asks for no more than is left up to the limit: with a limit of 5000 and a long file, the
    // first call asks for 4096 bytes and the next for 904.
    if (!::ReadFile(file, chunk, static_cast<DWORD>(std::min(sizeof chunk, limit - text.size())),
                    &n, nullptr)) {
      failure = win32::lastReason();
      break;
    }
    if (n == 0) break;
    text.append(chunk, n);
  }
  ::CloseHandle(file);
  if (!failure.empty()) {
    // Half a file must not pass for a whole one, so what was read before the failure is dropped.
    text.clear();
    error = reason(path, failure);
    return ReadResult::Unreadable;
  }
  return ReadResult::Read;
}

bool readProfileText(const std::string& path, std::string& text) {
  std::string ignored;
  return readPlayerFile(path, text, ignored) == ReadResult::Read;
}

namespace {

// What a replace would replace: the file itself, or the regular file a link
// names (`exists`, with its `attributes`), or nothing yet; false, with the
// reason, for anything that must not be replaced.
bool replaceTarget(const std::string& path, std::string& target, DWORD& attributes, bool& exists,
                   std::string& error) {
  target = path;
  exists = false;
  attributes = ::GetFileAttributesW(wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD why = ::GetLastError();
    // Nothing there yet is a success with `exists` false. `attributes` then holds the error value,
    // so callers look at `exists` first.
    if (gone(why)) return true;
    error = reason(path, win32::reasonOf(why));
    return false;
  }
  exists = true;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    target = win32::finalPath(path);
    if (target.empty()) {
      error = reason(path, "is a link to nothing");
      return false;
    }
    // The first call described the link itself. The checks below, and the attributes carried over
    // by open, need those of the file it names.
    attributes = ::GetFileAttributesW(wide(target).c_str());
  }
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = reason(path, "is not a regular file");
    return false;
  }
  // The player made it read-only: it stays as it is.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    error = reason(path, "is read-only");
    return false;
  }
  // Access rules can forbid writing without the read-only attribute being set, and only an attempt
  // to open shows that. Nothing is written through this handle.
  HANDLE probe = openExisting(target, GENERIC_WRITE);
  if (probe == INVALID_HANDLE_VALUE) {
    const DWORD why = ::GetLastError();
    error = reason(path, why == ERROR_ACCESS_DENIED ? "is read-only" : win32::reasonOf(why));
    return false;
  }
  const bool disk = ::GetFileType(probe) == FILE_TYPE_DISK;
  ::CloseHandle(probe);
  if (!disk) {
    error = reason(path, "is not a regular file");
    return false;
  }
  // Nor is one replaced that could not be read: what it holds was never
  // seen, so nothing written now can stand for it.
  probe = openExisting(target, GENERIC_READ);
  if (probe == INVALID_HANDLE_VALUE) {
    const DWORD why = ::GetLastError();
    error = reason(path, why == ERROR_ACCESS_DENIED ? "cannot be read" : win32::reasonOf(why));
    return false;
  }
  ::CloseHandle(probe);
  return true;
}

// A temporary beside `target`, in its folder (made when missing). It is
// held open unshared while it is written, so the next run's sweep cannot
// remove one being written now by another copy, and can remove one whose
// writer was killed (the system closed its handle).
HANDLE makeTemporary(const std::string& target, bool exists, std::string& temporary,
                     std::string& error) {
  const std::string folder = win32::folderOf(target);
  if (!exists && !makeFolders(folder, error)) return INVALID_HANDLE_VALUE;
  static constexpr char LETTERS[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // For a target named p.txt and process 1234 the name is ".p.txt", the mark, "1234." and six
    // random characters. removeStaleSaves finds leftovers through isSaveTemporary, so the two must
    // agree on this shape. The same folder also means the same volume, which the move in commit
    // needs, as it does not allow a copy.
    temporary = folder + "/." + win32::nameOf(target) + std::string(SAVE_TEMPORARY_MARK) +
                std::to_string(::GetCurrentProcessId()) + ".";
    // The array's size counts its closing zero, so 63 - 1 = 62 letters can be picked and the zero
    // never is.
    for (int i = 0; i < 6; ++i) temporary += LETTERS[entropy() % (sizeof LETTERS - 1)];
    const HANDLE file =
        ::CreateFileW(wide(temporary).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    const DWORD why = ::GetLastError();
    // CREATE_NEW refuses a name already in use, so a file of somebody else is never opened or
    // emptied. Only that refusal is worth another name; other errors end the search.
    if (why == ERROR_FILE_EXISTS || why == ERROR_ALREADY_EXISTS) continue;
    error = reason(folder, win32::reasonOf(why));
    return INVALID_HANDLE_VALUE;
  }
  error = reason(folder, "no temporary could be kept there");
  return INVALID_HANDLE_VALUE;
}

}  // namespace

// Goes through the same steps as open, down to creating a temporary, so a folder that takes no new
// files is found out before there is anything to save. Folders made on the way stay.
bool checkReplaceable(const std::string& path, std::string& error) {
  std::string target;
  DWORD attributes = 0;
  bool exists = false;
  if (!replaceTarget(path, target, attributes, exists, error)) return false;
  std::string temporary;
  const HANDLE file = makeTemporary(target, exists, temporary, error);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  ::DeleteFileW(wide(temporary).c_str());
  return true;
}

ReplacingFile::~ReplacingFile() {
  drop();
}

void ReplacingFile::drop() {
  // Closed before the delete: the temporary was opened without sharing deletion, so removing it
  // with the handle still open would fail.
  if (fd_ != -1) ::CloseHandle(handleOf(fd_));
  fd_ = -1;
  if (!temporary_.empty()) ::DeleteFileW(wide(temporary_).c_str());
  temporary_.clear();
}

bool ReplacingFile::open(const std::string& path, std::string& error) {
  drop();
  path_ = path;
  reason_.clear();
  DWORD attributes = 0;
  bool exists = false;
  if (!replaceTarget(path, target_, attributes, exists, error)) return false;
  const HANDLE file = makeTemporary(target_, exists, temporary_, error);
  if (file == INVALID_HANDLE_VALUE) {
    // After a failure the name is only the last one tried and may belong to another file. Left in
    // place, the next drop would delete that file.
    temporary_.clear();
    return false;
  }
  fd_ = win32::valueOf(file);
  // The old file's attributes (hidden, say) go on with the new one.
  if (exists) {
    FILE_BASIC_INFO basic{};
    // Hidden, system and archive (0x26) becomes hidden and archive (0x22). Read-only cannot occur
    // here, since replaceTarget refused it.
    basic.FileAttributes = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE |
                                         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    // Zero in this structure means "leave unchanged", so having no attributes has to be said as
    // NORMAL.
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    ::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
  }
  return true;
}

// A failure stays in reason_ even if later writes succeed, so a caller may check only commit and
// still not put a file with a gap in place.
bool ReplacingFile::write(std::string_view bytes) {
  if (fd_ == -1) return false;
  // Always at the end, whatever writeAt moved.
  const LARGE_INTEGER none{};
  if (!::SetFilePointerEx(handleOf(fd_), none, nullptr, FILE_END)) {
    reason_ = win32::lastReason();
    return false;
  }
  std::string why;
  if (writeAll(handleOf(fd_), bytes, why)) return true;
  reason_ = why;
  return false;
}

// Overwrites in place, for parts known only later. With 10 bytes written, four bytes at 2 replace
// bytes 2 to 5, and the next write still lands at 10.
bool ReplacingFile::writeAt(std::uint64_t at, std::string_view bytes) {
  if (fd_ == -1) return false;
  LARGE_INTEGER where{};
  where.QuadPart = static_cast<LONGLONG>(at);
  if (!::SetFilePointerEx(handleOf(fd_), where, nullptr, FILE_BEGIN)) {
    reason_ = win32::lastReason();
    return false;
  }
  std::string why;
  if (writeAll(handleOf(fd_), bytes, why)) return true;
  reason_ = why;
  return false;
}

// Ends the save either way. After success the object holds no file, and a second commit reports
// "was not opened"; after a failure it repeats the stored reason.
bool ReplacingFile::commit(std::string& error) {
  if (fd_ == -1) {
    error = platform::reason(path_, reason_.empty() ? "was not opened" : reason_);
    return false;
  }
  // An earlier failed write skips the flush and keeps its own reason, which tells more than a
  // later one would.
  bool ok = reason_.empty() && ::FlushFileBuffers(handleOf(fd_)) != 0;
  // Taken before CloseHandle, which may change the last error. The close itself must come before
  // the move, because the open handle does not share deletion and would block the rename.
  if (!ok && reason_.empty()) reason_ = win32::lastReason();
  ::CloseHandle(handleOf(fd_));
  fd_ = -1;
  // Put in place whole, and on the disk before this returns.
  if (ok && !::MoveFileExW(wide(temporary_).c_str(), wide(target_).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    reason_ = win32::lastReason();
  }
  if (!ok) {
    drop();
    error = platform::reason(path_, reason_);
    return false;
  }
  // The temporary now bears the target's name. Forgetting the old one leaves the destructor
  // nothing to delete.
  temporary_.clear();
  return true;
}

// A missing file and a folder both give false.
bool isReadOnlyFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

void copyPermissions(const std::string& original, const std::string& copy) {
  const DWORD attributes = ::GetFileAttributesW(wide(original).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  ::SetFileAttributesW(
      wide(copy).c_str(),
      attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
}

void removeStaleSaves(const std::string& path) {
  // Beside the profile, and beside the file it links to.
  std::string places[2] = {path, {}};
  // open puts its temporary beside the file a link names, while one from before the link was made
  // would lie beside the link. An empty result means the path leads nowhere, and only the first
  // place is searched.
  const std::string real = win32::finalPath(path);
  if (!real.empty() && real != path) places[1] = real;
  for (const std::string& place : places) {
    if (place.empty()) continue;
    const std::string folder = win32::folderOf(place);
    const std::string name = win32::nameOf(place);
    WIN32_FIND_DATAW found{};
    const HANDLE listing = ::FindFirstFileExW(wide(folder + "/*").c_str(), FindExInfoBasic, &found,
                                              FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE) continue;
    do {
      long pid = 0;
      if (!isSaveTemporary(win32::utf8(found.cFileName), name, pid)) continue;
      // makeTemporary creates plain files only, so a folder or a link with a matching name is not
      // a leftover save.
      if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
          0) {
        // In a do loop this jumps to the condition, so the next entry is still fetched.
        continue;
      }
      // One a save still holds open will not go, and is left alone.
      ::DeleteFileW(wide(folder + "/" + win32::utf8(found.cFileName)).c_str());
    } while (::FindNextFileW(listing, &found));
    ::FindClose(listing);
  }
}

}  // namespace korvanix::platform
