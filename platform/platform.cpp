#include "platform/platform.hpp"

#include <cstdio>
#include <cstdlib>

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

void setSystem(Platform* platform) {
  current = platform;
}

}  // namespace korvanix::platform
