// A play in a window, whichever window it is: the run recorded from its
// start, the kept play brought back and kept, every play kept among the
// plays, and the close held until the play is kept. The window's machine
// offers what the loop asks beside the seam.
#pragma once
#include <string>

#include "platform/platform.hpp"

namespace korvanix::shared {

class WindowMachine : public platform::Platform {
 public:
  // Closes are held for the loop, which keeps the play first: the window's
  // close button, the session's end and a stop signal all wait, as one,
  // until closeNow() hands the close to the game.
  void holdCloses() { holdCloses_ = true; }
  bool closeRequested() const { return closeHeld_; }
  void closeNow() {
    closeHeld_ = false;
    postMessage({platform::MessageKind::Close, 0, 0});
  }
  // A close the game has taken may be asked for again.
  bool pollMessage(platform::Message& out) override {
    if (!Platform::pollMessage(out)) return false;
    if (out.kind == platform::MessageKind::Close) closePending_ = false;
    return true;
  }
  // The system's stop signals ask the window to close, as its close button
  // does, for as long as the machine lives.
  virtual void closeOnStopSignals() = 0;
  // A message box for the player, over the window when there is one.
  virtual void tell(const char* title, const std::string& text) = 0;

 protected:
  // The window's close button, the session's end, a stop signal: handed
  // to the game, or held for the loop. However many ways one close is
  // reported (SDL tells one click on the close button twice, as the
  // window's close and the application's quit), the game gets it once
  // until it has taken it.
  void queueClose() {
    if (closePending_) return;
    closePending_ = true;
    if (holdCloses_) {
      closeHeld_ = true;
      return;
    }
    postMessage({platform::MessageKind::Close, 0, 0});
  }
  // A close is on its way to the game: nothing more is drawn or slept.
  bool closePending() const { return closePending_; }

 private:
  bool closePending_ = false;
  bool holdCloses_ = false;
  bool closeHeld_ = false;
};

// Runs the game in the window with the run recorded from its start; with a
// `keptPath`, brings back the play kept there (or starts at the title,
// telling why), keeps it on every close and every 30 s of play, and
// removes it once the standing its end leads to is saved. With a
// `recordPath`, the whole run's replay replaces that file at the end. A
// `savesRefused` reason (another copy of the game owns the profile) is
// told to the player, no save writes the profile and no play is kept.
// Returns the game's exit code, or 1 when the replay could not be written
// or the standing was left unsaved.
int playInWindow(WindowMachine& machine, const std::string& keptPath, const std::string& recordPath,
                 const std::string& savesRefused = {});

}  // namespace korvanix::shared
