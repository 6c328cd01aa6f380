// How a play ended, read from the state around the pass that ended it: the
// one answer the kept plays' lines, the theatre's marks and its closing line
// all give; and how a run's plays went, watched pass by pass.
#pragma once
#include <cstdint>
#include <string_view>

namespace korvanix::replay {

enum class PlayEnding : std::uint8_t {
  QuitAtTitle,       // the run ended from the title, no play on the board
  Exit,              // EXIT saved the standing and went back to the title
  Traced,            // the trace countdown ran out
  MoneyOut,          // the money fell below 1
  LastHostGone,      // no host was left on the map
  ClosedDuringPlay,  // the window went (closed, killed, a signal) while a play was on
};

// The words the kept plays' lines keep ("EXIT", "traced", "money ran out",
// "last host gone", "closed during a play", "quit at the title").
std::string_view endingWords(PlayEnding ending);
// The same said to a watcher: "the window was closed during the play"...
std::string_view endingSentence(PlayEnding ending);

// What the rules looked at as a play frame began, kept to tell afterwards
// why the frame lost the play.
struct LossWatch {
  std::int32_t traceActive = 0;
  std::int32_t traceRemainingMs = 0;

  // Takes the state now, before a pass.
  void before();
  // The pass just run lost the play: why. The countdown runs first, and
  // the money is looked at last.
  PlayEnding cause() const;
};

// How a run's plays went, read around each pass: whether it played, the
// last play's score and how the run ended, for the kept plays' list.
struct PlayWatch {
  bool played = false;
  // The pass just run ended a play (to the title or the game-over page).
  bool playEnded = false;
  std::int64_t score = 0;
  std::int32_t screen = 0;
  LossWatch loss;
  PlayEnding last = PlayEnding::QuitAtTitle;

  void before();
  void after();
  PlayEnding ending() const;
};

}  // namespace korvanix::replay
