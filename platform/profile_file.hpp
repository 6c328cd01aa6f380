// The files a player owns (the profile, the desktop settings, pictures):
// read whole, and replaced whole without ever destroying what stands at
// their path. The game parses and formats the five numbers; only this file
// touches the file system for them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvanix::platform {

// No profile is this long; a larger file is read this far.
inline constexpr std::size_t PROFILE_READ_LIMIT = std::size_t{4} << 20;

enum class ReadResult : std::uint8_t {
  Read,        // `text` holds the file
  Missing,     // nothing stands at the path: a first run
  Unreadable,  // something is there that cannot be read: a folder, a pipe, a
               // device, a link to nothing, a file we may not read
};

// The text of the file at `path` when it is a regular file, or a link to
// one, up to `limit` bytes. For Unreadable, the path and the reason go to
// `error`.
ReadResult readPlayerFile(const std::string& path, std::string& text, std::string& error,
                          std::size_t limit = PROFILE_READ_LIMIT);

// readPlayerFile, true only for Read.
bool readProfileText(const std::string& path, std::string& text);

// Replaces the file at `path` with `text`: written to a temporary file
// beside it, flushed to the disk, then renamed over it, so a crash or a full
// disk never leaves it half-written. Only a regular file that we may read
// and write is replaced (through a link, the link's target, and the link stays); a
// new one is made, with its folder, when nothing is there. The new file
// keeps the old one's permissions and owner; it is a new file, so a hard
// link to the old one keeps the old text, as editors do. False, with the path and the
// reason in `error`, when it was not replaced; what stood there is intact.
bool replaceProfileText(const std::string& path, std::string_view text, std::string& error);

// A player's file written a piece at a time and put in place whole, by
// the same rules as replaceProfileText (a video, say): opened beside what
// it replaces (through a link, the link's target), locked while written so
// the next run sweeps it if this one is killed, given the old file's
// permissions, and renamed over it only at commit(). Anything but a commit
// removes it.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile();

  // False, with the path and the reason, when nothing may be written
  // there; what stands there is untouched.
  bool open(const std::string& path, std::string& error);
  // Appends; false once a write failed (the reason kept for commit()).
  bool write(std::string_view bytes);
  // Writes over what is already written at `at` (a header filled in last).
  bool writeAt(std::uint64_t at, std::string_view bytes);
  // Flushed to the disk and put in place; false with the reason, the old
  // file intact and the temporary gone.
  bool commit(std::string& error);
  // Removes what was written; the old file stays.
  void drop();
  // Why the last write failed, empty when none did.
  const std::string& reason() const { return reason_; }

 private:
  std::intptr_t fd_ = -1;  // a descriptor, or a handle where files have those
  std::string path_;
  std::string target_;
  std::string temporary_;
  std::string reason_;
};

// Whether replaceProfileText could replace what is at `path` now: the same
// checks, and a temporary made and removed beside it (the folder is made
// when missing). A long recording asks before it starts, not at its end.
bool checkReplaceable(const std::string& path, std::string& error);

// Whether the player made the file at `path` read-only: a regular file (or
// a link to one) without a write bit, which no save replaces.
bool isReadOnlyFile(const std::string& path);
// Gives the file at `copy` the permissions of the one at `original`.
void copyPermissions(const std::string& original, const std::string& copy);

// Removes what saves that were killed half-way left beside the profile: only
// our own temporaries, and only those no save holds locked any more.
void removeStaleSaves(const std::string& path);

// A temporary is ".NAME.saving.PID.XXXXXX": hidden, and shaped so that no
// file of the player's (a "korvanixqd.sav.backup", say) can look like one.
inline constexpr std::string_view SAVE_TEMPORARY_MARK = ".saving.";

// Whether `name` is one of our temporaries for a profile called `profileName`
// (the process number that made it then goes to `pid`).
bool isSaveTemporary(std::string_view name, std::string_view profileName, long& pid);

}  // namespace korvanix::platform
