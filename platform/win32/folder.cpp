/*
 * Lists folders, tells what stands at a path, and removes, renames, samples and compares files
 * through the wide Win32 calls, converting UTF-8 names on the way in and out. Most checks start
 * from attributesOf(), which describes a link itself and not its target; where the target matters,
 * finalPath() is asked too. The removers count a path that is already gone as success.
 */
#include "platform/folder.hpp"

#include <algorithm>

#include "platform/log.hpp"
#include "platform/win32/wide.hpp"

namespace korvanix::platform {

using win32::wide;

namespace {

// Seconds from 1601 (the system's file times) to 1970.
constexpr std::uint64_t EPOCH_GAP_SECONDS = 11644473600ull;

// File times count 100-nanosecond ticks, ten million to the second: 116444736010000000 ticks are
// 11644473601 seconds, which gives 1. Times before 1970 give 0 instead of wrapping round.
std::uint64_t unixSeconds(const FILETIME& time) {
  const std::uint64_t ticks = std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime;
  const std::uint64_t seconds = ticks / 10000000ull;
  return seconds > EPOCH_GAP_SECONDS ? seconds - EPOCH_GAP_SECONDS : 0;
}

DWORD attributesOf(const std::string& path) {
  return ::GetFileAttributesW(wide(path).c_str());
}

// Either the last name is missing or a folder above it is; both mean nothing stands there.
bool gone(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

// A folder that cannot be opened gives an empty list, with no reason reported.
std::vector<FolderEntry> listFolder(const std::string& folder) {
  std::vector<FolderEntry> entries;
  WIN32_FIND_DATAW found{};
  const HANDLE listing = ::FindFirstFileExW(wide(folder + "/*").c_str(), FindExInfoBasic, &found,
                                            FindExSearchNameMatch, nullptr, 0);
  if (listing == INVALID_HANDLE_VALUE) return entries;
  do {
    const std::string name = win32::utf8(found.cFileName);
    // In a do-while, continue jumps to the condition, so FindNextFileW still moves on.
    if (name == "." || name == "..") continue;
    FolderEntry entry;
    entry.name = name;
    const DWORD attributes = found.dwFileAttributes;
    // The link bit is tested first, because a link to a folder carries the directory bit as well
    // and would otherwise come out as Other.
    entry.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? FolderEntry::Kind::Link
                 : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? FolderEntry::Kind::Other
                                                                  : FolderEntry::Kind::File;
    entry.modifiedSeconds = unixSeconds(found.ftLastWriteTime);
    entries.push_back(std::move(entry));
  } while (::FindNextFileW(listing, &found));
  ::FindClose(listing);
  return entries;
}

bool isFolder(const std::string& path, std::string& error) {
  const DWORD attributes = attributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = win32::lastReason();
    return false;
  }
  // A link to a folder says so itself; one to nothing is no folder.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 || !win32::finalPath(path).empty())) {
    return true;
  }
  // The path is there but is no folder, so no system call has failed and the reason is worded from
  // ENOTDIR.
  error = std::strerror(ENOTDIR);
  return false;
}

// A link whose target is missing still counts as existing; an error such as refused access reads
// as false. presenceAt() tells those cases apart.
bool pathExists(const std::string& path) {
  return attributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

Presence presenceAt(const std::string& path, std::string& reason) {
  if (attributesOf(path) != INVALID_FILE_ATTRIBUTES) return Presence::Something;
  // Read at once, before another system call can replace it. Only the two "not found" codes prove
  // absence; anything else is Unknown, with the reason.
  const DWORD why = ::GetLastError();
  if (gone(why)) return Presence::Nothing;
  reason = win32::reasonOf(why);
  return Presence::Unknown;
}

// Unlike pathExists(), this is false for a link that leads nowhere.
bool reachesSomething(const std::string& path) {
  const DWORD attributes = attributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 || !win32::finalPath(path).empty();
}

bool removePlainFile(const std::string& path, std::string& error) {
  const DWORD attributes = attributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD why = ::GetLastError();
    if (gone(why)) return true;
    error = printable(path) + ": " + win32::reasonOf(why);
    return false;
  }
  // DeleteFileW would take a link to a file too, so links are refused before it is reached.
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    error = printable(path) + ": is not a plain file, left where it is";
    return false;
  }
  // The file may vanish between the look at its attributes and this call; that still counts as
  // removed.
  if (!::DeleteFileW(wide(path).c_str()) && !gone(::GetLastError())) {
    error = printable(path) + ": " + win32::lastReason();
    return false;
  }
  return true;
}

bool removeFileOrLink(const std::string& path, std::string& error) {
  const DWORD attributes = attributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD why = ::GetLastError();
    if (gone(why)) return true;
    error = printable(path) + ": " + win32::reasonOf(why);
    return false;
  }
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Refused even when empty, since RemoveDirectoryW below would remove an empty folder.
  if (folder && !link) {
    error = printable(path) + ": is a folder, left where it is";
    return false;
  }
  // A link to a folder is removed as a folder is, and takes nothing with it.
  const BOOL removed =
      folder ? ::RemoveDirectoryW(wide(path).c_str()) : ::DeleteFileW(wide(path).c_str());
  if (!removed && !gone(::GetLastError())) {
    error = printable(path) + ": " + win32::lastReason();
    return false;
  }
  return true;
}

// Tries path + suffix, then the same with -2, -3 and so on up to -999: "a" with ".old" gives
// "a.old", then "a.old-2". On success `aside` holds the name that was free.
bool moveAsideNumbered(const std::string& path, const std::string& suffix, std::string& aside,
                       std::string& error) {
  DWORD why = ERROR_SUCCESS;
  for (int number = 1; number < 1000; ++number) {
    aside = path + suffix;
    if (number > 1) {
      aside.append(1, '-');
      aside.append(std::to_string(number));
    }
    // Without MOVEFILE_REPLACE_EXISTING the system renames only where
    // nothing stands.
    if (::MoveFileExW(wide(path).c_str(), wide(aside).c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    why = ::GetLastError();
    // Only a taken name is worth another number; any other error would meet the next one too.
    if (why != ERROR_ALREADY_EXISTS && why != ERROR_FILE_EXISTS) break;
  }
  error = why == ERROR_ALREADY_EXISTS || why == ERROR_FILE_EXISTS
              ? std::string("a thousand are set aside already")
              : win32::reasonOf(why);
  return false;
}

bool readFileEnds(const std::string& path, std::size_t bytes, std::string& head, std::string& tail,
                  std::uint64_t& size) {
  // Sharing everything lets others write, rename or delete the file while it is read.
  const HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER length{};
  // Pipes and devices are turned away here, as they have no length to measure the tail from.
  bool ok = ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileSizeEx(file, &length) != 0;
  size = ok ? static_cast<std::uint64_t>(length.QuadPart) : 0;
  auto readAt = [&](std::string& out, std::uint64_t at, std::size_t count) {
    out.assign(count, '\0');
    std::size_t got = 0;
    // ReadFile may give fewer bytes than asked, so it is repeated from at + got, the position
    // passed in OVERLAPPED instead of a seek. No bytes means the end, and `out` is cut to what
    // came.
    while (ok && got < count) {
      OVERLAPPED where{};
      where.Offset = static_cast<DWORD>((at + got) & 0xFFFFFFFFu);
      where.OffsetHigh = static_cast<DWORD>((at + got) >> 32);
      DWORD n = 0;
      if (!::ReadFile(file, out.data() + got, static_cast<DWORD>(count - got), &n, &where) ||
          n == 0) {
        break;
      }
      got += n;
    }
    out.resize(got);
  };
  // Never more than the size, so size - count cannot wrap. In a short file the two ends overlap:
  // with 10 bytes and 8 asked, the head is bytes 0 to 7 and the tail 2 to 9.
  const std::size_t count = ok ? static_cast<std::size_t>(std::min<std::uint64_t>(bytes, size)) : 0;
  readAt(head, 0, count);
  readAt(tail, size - count, count);
  ::CloseHandle(file);
  return ok;
}

namespace {

bool identity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  // No access rights are asked for, as only the file's identity is wanted; the backup flag is what
  // lets a folder be opened. Links are followed to their target.
  const HANDLE file =
      ::CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = ::GetFileInformationByHandle(file, &info) != 0;
  ::CloseHandle(file);
  return ok;
}

// The real folder of `path` and its last name, for a path not there yet;
// names here are one however they are cased.
std::wstring placeOf(const std::string& path) {
  const std::string real = win32::finalPath(win32::folderOf(path));
  // If the folder cannot be resolved, its name as given stands in.
  std::wstring place =
      wide((real.empty() ? win32::folderOf(path) : real) + "/" + win32::nameOf(path));
  ::CharLowerBuffW(place.data(), static_cast<DWORD>(place.size()));
  return place;
}

}  // namespace

bool samePlace(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  // When both can be opened, volume and file index decide, so two hard links to one file are the
  // same place. If either cannot, the names are compared instead.
  if (identity(a, first) && identity(b, second)) {
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
  }
  return placeOf(a) == placeOf(b);
}

}  // namespace korvanix::platform
