#include "platform/platform.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/log.hpp"
#include "platform/tap_latch.hpp"

namespace korvanix::platform {

TapLatch tapLatch;

namespace {
Platform* current = nullptr;
}

Platform& system() {
  if (current == nullptr) {
    std::fputs("korvanix: internal error: no platform backend installed\n", stderr);
    std::abort();
  }
  return *current;
}

void Platform::profileNotSaved(const std::string& message) {
  log("%s", message.c_str());
}

void setSystem(Platform* platform) {
  current = platform;
}

Platform* installedSystem() {
  return current;
}

}  // namespace korvanix::platform
