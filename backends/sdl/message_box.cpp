#include "backends/sdl/message_box.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backends/shared/dialog_text.hpp"
#include "platform/process.hpp"
#include "platform/stop_signals.hpp"

namespace korvanix::sdl {

using platform::catchStopSignals;
using platform::releaseStopSignals;
using platform::stopSignalNoted;

namespace {

// While a box is up, looks for a stop signal now and then; once one is
// noted, the box's own process goes. SDL shows a box on X11 (and Wayland)
// from a child process and waits for it in waitpid, which a caught signal
// does not end; killed, the child takes its box with it and SDL answers
// with an error, which the caller reads as cancelled. The child keeps our
// handlers across the fork, so only SIGKILL ends it. SDL then tries its
// other ways of showing a box (zenity, a child again): every child new
// since the box was asked for goes, for as long as the call lasts.
class BoxWatch {
 public:
  BoxWatch() : before_(platform::childProcesses()), thread_([this] { watch(); }) {}
  ~BoxWatch() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    woken_.notify_one();
    thread_.join();
  }
  BoxWatch(const BoxWatch&) = delete;
  BoxWatch& operator=(const BoxWatch&) = delete;

 private:
  static constexpr std::chrono::milliseconds LOOK_EVERY{25};

  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!woken_.wait_for(lock, LOOK_EVERY, [this] { return done_; })) {
      if (stopSignalNoted() == 0) continue;
      for (const long child : platform::childProcesses()) {
        if (std::find(before_.begin(), before_.end(), child) == before_.end()) {
          platform::killProcess(child);
        }
      }
    }
  }

  const std::vector<long> before_;
  std::mutex mutex_;
  std::condition_variable woken_;
  bool done_ = false;
  std::thread thread_;  // last: started once the rest is made
};

}  // namespace

BoxAnswer askInBox(SDL_MessageBoxFlags kind, const char* title, const std::string& text,
                   const SDL_MessageBoxButtonData* buttons, int buttonCount, SDL_Window* parent,
                   int& chosen) {
  if (stopSignalNoted() != 0) return BoxAnswer::Stopped;
  const std::string wrapped = shared::wrapForBox(text);
  const SDL_MessageBoxData box{
      static_cast<Uint32>(kind), parent, title, wrapped.c_str(), buttonCount, buttons, nullptr};
  int shown = 0;
  chosen = -1;
  {
    const BoxWatch watch;
    shown = SDL_ShowMessageBox(&box, &chosen);
  }
  if (stopSignalNoted() != 0) return BoxAnswer::Stopped;
  if (shown != 0) {
    std::fprintf(stderr, "korvanix: the message box could not be shown: %s\n", SDL_GetError());
    return BoxAnswer::Failed;
  }
  return BoxAnswer::Chosen;
}

}  // namespace korvanix::sdl
