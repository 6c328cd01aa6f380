// One process per standing: a lock beside the profile that a second copy of
// the game, on the same profile, finds taken. The kernel lets it go when the
// process ends, however it ends, so a killed game never blocks the next; a
// run that ends cleanly removes it, and leaves nothing behind.
#pragma once
#include <cstdint>
#include <string>

namespace korvanix::platform {

enum class LockResult : std::uint8_t {
  Held,         // ours until release() or the end of the process
  InUse,        // another running process holds it
  Unavailable,  // no lock could be made there (a read-only folder, say)
};

class ProfileLock {
 public:
  ProfileLock() = default;
  ProfileLock(const ProfileLock&) = delete;
  ProfileLock& operator=(const ProfileLock&) = delete;
  ~ProfileLock() { release(); }

  // Takes the lock of the profile at `path`: an flock on ".NAME.lock" beside
  // the file the profile is (through a link, beside its target; never the
  // profile itself, which every save replaces), made with its folder when
  // missing. The holder writes its process number into it, so a second
  // copy can ask it to close. For InUse and Unavailable, the path and the reason go to
  // `error`.
  LockResult take(const std::string& path, std::string& error);
  // Lets it go, and removes the lock file.
  void release();
  bool held() const { return fd_ >= 0; }

 private:
  std::intptr_t fd_ = -1;  // a descriptor, or a handle where files have those
  std::string path_;
};

// Where the lock of the profile at `path` lives.
std::string profileLockPath(const std::string& path);

// The process that holds the lock of the profile at `path`, as it wrote
// itself into the lock file, or 0 when the file names none.
long profileLockHolder(const std::string& path);

}  // namespace korvanix::platform
