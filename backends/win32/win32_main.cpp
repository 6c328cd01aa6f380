#include "backends/win32/win32_main.hpp"

#include "app/app.hpp"
#include "backends/win32/win32_platform.hpp"
#include "platform/log.hpp"
#include "platform/profile_file.hpp"
#include "platform/profile_lock.hpp"
#include "platform/profile_path.hpp"
#include "platform/stop_signals.hpp"

namespace korvanix::win32 {

int runWindow(const std::string& profilePath, int fullscreen, int windowScale) {
  const std::string path = profilePath.empty() ? platform::userProfilePath() : profilePath;
  platform::ProfileLock lock;
  std::string error;
  // A second copy on the same standing is refused; asking the first to
  // close comes with the window's own messages.
  if (lock.take(path, error) == platform::LockResult::InUse) {
    platform::log("%s", error.c_str());
    return 1;
  }
  platform::removeStaleSaves(path);
  Win32Platform machine(path, windowScale, fullscreen == 1);
  platform::setSystem(&machine);
  platform::catchStopSignals();
  app::staticInit(path);
  const int code = app::appMain();
  platform::releaseStopSignals();
  platform::setSystem(nullptr);
  return code;
}

}  // namespace korvanix::win32
