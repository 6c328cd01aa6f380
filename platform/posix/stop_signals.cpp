/*
 * Turns stop signals into a number that the program polls. catchStopSignals() saves the earlier
 * actions and installs the handler, stopSignalNoted() reads what it stored, and
 * releaseStopSignals() puts the saved actions back.
 */
#include "platform/stop_signals.hpp"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iterator>

namespace korvanix::platform {

namespace {

// Lock-free, so the handler may write it and a box's watcher read it.
std::atomic<int> noted{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void noteStopSignal(int signal) {
  noted.store(signal, std::memory_order_relaxed);
}

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction savedActions[std::size(STOP_SIGNALS)];
bool caught = false;

}  // namespace

void catchStopSignals() {
  if (caught) return;
  caught = true;
  // Cleared before the handler goes in, so a signal that arrives during the loop is kept.
  noted.store(0);
  struct sigaction action {};
  action.sa_handler = noteStopSignal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(STOP_SIGNALS); ++i) {
    if (sigaction(STOP_SIGNALS[i], nullptr, &savedActions[i]) != 0) continue;
    // A signal ignored from the start, as under nohup, stays ignored.
    if (savedActions[i].sa_handler == SIG_IGN) continue;
    sigaction(STOP_SIGNALS[i], &action, nullptr);
  }
}

void releaseStopSignals() {
  if (!caught) return;
  caught = false;
  for (std::size_t i = 0; i < std::size(STOP_SIGNALS); ++i) {
    sigaction(STOP_SIGNALS[i], &savedActions[i], nullptr);
  }
}

int stopSignalNoted() {
  return noted.load(std::memory_order_relaxed);
}

void endByStopSignal(int signal) {
  releaseStopSignals();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  // Reached only if the raise did not end the process, as when the signal is blocked: SIGINT, 2,
  // then gives status 130.
  std::_Exit(128 + signal);
}

}  // namespace korvanix::platform

namespace korvanix::platform {

void ignoreFileSizeSignal() {
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace korvanix::platform
