// A machine whose clock moves as a real one does, around the headless
// machine's window, queue and screen: frames of 16 or 17 ms with now and
// then a late one, and a millisecond's creep now and then between two
// readings, so the draws of one pass read different ticks. With a spread,
// a badly loaded machine: every frame takes 16 ms and a wandering 0 to
// spread - 1 more, the small delays the commoner.
#pragma once
#include <cstdint>

// By its own folder: the benchmarks include this from outside tests/.
#include "forwarding_platform.hpp"

namespace korvanix::testing {

class JitteryMachine final : public ForwardingPlatform {
 public:
  explicit JitteryMachine(platform::Platform& screen, std::uint32_t spreadMs = 0)
      : ForwardingPlatform(screen), spreadMs_(spreadMs) {}

  std::uint32_t tickMs() override {
    if (++reads_ % 7 == 0) ++clockMs_;
    return clockMs_;
  }
  void spinUntil(std::uint32_t startMs, std::uint32_t waitMs) override {
    const std::uint32_t waited = clockMs_ - startMs;
    if (waited < waitMs) clockMs_ += waitMs - waited;
    clockMs_ += reads_ % 2;
  }
  // The wait ends on this clock, not the screen's.
  std::uint32_t spinEndMs(std::uint32_t startMs, std::uint32_t waitMs) override {
    spinUntil(startMs, waitMs);
    return tickMs();
  }
  void frame() {
    ++frames_;
    if (spreadMs_ > 0) {
      wander_ = wander_ * 1103515245u + 12345u;
      const std::uint32_t u = (wander_ >> 16) % spreadMs_;
      clockMs_ += 16 + u * u * u / (spreadMs_ * spreadMs_);  // short delays the commoner
      return;
    }
    clockMs_ += frames_ % 50 == 0 ? 41 : 16 + (frames_ % 3 == 0 ? 1u : 0u);
  }

 private:
  std::uint32_t clockMs_ = 123456;
  std::uint64_t reads_ = 0;
  std::uint64_t frames_ = 0;
  std::uint32_t spreadMs_;
  std::uint32_t wander_ = 1;
};

}  // namespace korvanix::testing
