// A platform that hands every call on to another one: a test derives from
// it, overrides the one or two calls it watches or bends, and the rest of
// the machine stays the one underneath.
#pragma once
#include <cstdint>
#include <string>

#include "platform/platform.hpp"

namespace korvanix::testing {

class ForwardingPlatform : public platform::Platform {
 public:
  explicit ForwardingPlatform(platform::Platform& next) : next_(next) {}

  std::uint32_t tickMs() override { return next_.tickMs(); }
  void spinUntil(std::uint32_t startMs, std::uint32_t waitMs) override {
    next_.spinUntil(startMs, waitMs);
  }
  // A class that keeps a clock of its own overrides this with its own
  // spinUntil and tickMs, or the waits would end on the clock underneath.
  std::uint32_t spinEndMs(std::uint32_t startMs, std::uint32_t waitMs) override {
    return next_.spinEndMs(startMs, waitMs);
  }
  bool createWindow(const char* title, platform::WindowProcedure procedure) override {
    return next_.createWindow(title, procedure);
  }
  bool pollMessage(platform::Message& out) override { return next_.pollMessage(out); }
  void postMessage(const platform::Message& message) override { next_.postMessage(message); }
  void defaultHandling(const platform::Message& message) override {
    next_.defaultHandling(message);
  }
  void present(const std::uint16_t* pixels) override { next_.present(pixels); }
  void startLoopingSound() override { next_.startLoopingSound(); }
  void stopSound() override { next_.stopSound(); }
  std::string defaultProfilePath() override { return next_.defaultProfilePath(); }
  void profileWritten() override { next_.profileWritten(); }
  void profileNotSaved(const std::string& message) override { next_.profileNotSaved(message); }

 protected:
  platform::Platform& next() { return next_; }

 private:
  platform::Platform& next_;
};

}  // namespace korvanix::testing
