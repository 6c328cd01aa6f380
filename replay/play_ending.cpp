#include "replay/play_ending.hpp"

#include "app/app.hpp"
#include "app/state_fields.hpp"

namespace korvanix::replay {

std::string_view endingWords(PlayEnding ending) {
  switch (ending) {
    case PlayEnding::QuitAtTitle:
      return "quit at the title";
    case PlayEnding::Exit:
      return "EXIT";
    case PlayEnding::Traced:
      return "traced";
    case PlayEnding::MoneyOut:
      return "money ran out";
    case PlayEnding::LastHostGone:
      return "last host gone";
    case PlayEnding::ClosedDuringPlay:
      return "closed during a play";
  }
  return "";
}

std::string_view endingSentence(PlayEnding ending) {
  switch (ending) {
    case PlayEnding::QuitAtTitle:
      return "The player quit at the title.";
    case PlayEnding::Exit:
      return "The play ended with EXIT.";
    case PlayEnding::Traced:
      return "The trace caught the player.";
    case PlayEnding::MoneyOut:
      return "The money ran out.";
    case PlayEnding::LastHostGone:
      return "The last host was gone.";
    case PlayEnding::ClosedDuringPlay:
      return "The window was closed during the play.";
  }
  return "";
}

// The fields watched are read through the state list by name.
using app::stateField;

void LossWatch::before() {
  traceActive = stateField<"traceActive">();
  traceRemainingMs = stateField<"traceRemainingMs">();
}

PlayEnding LossWatch::cause() const {
  const bool traced = traceActive == 1 &&
                      std::int64_t{traceRemainingMs} - std::int64_t{stateField<"lastDtMs">()} < 0;
  if (traced) return PlayEnding::Traced;
  // The money is looked at last: with money left, what lost the play was
  // the map left empty, even when a new host came in the same frame (one
  // comes whenever none is there).
  if (stateField<"money">() < 1) return PlayEnding::MoneyOut;
  return PlayEnding::LastHostGone;
}

void PlayWatch::before() {
  screen = stateField<"screenState">();
  loss.before();
}

void PlayWatch::after() {
  const std::int32_t now = stateField<"screenState">();
  playEnded = false;
  if (now == app::SCREEN_PLAYING && stateField<"running">()) {
    played = true;
    score = stateField<"score">();
  }
  const std::int32_t was = screen;
  // Until the next pass, the run stands where this one left it.
  screen = now;
  // A play that began and was lost in one pass (its first frame runs in
  // the pass of the tap that starts it) played too.
  if (was == app::SCREEN_TITLE && now == app::SCREEN_GAME_OVER) {
    played = true;
    score = stateField<"score">();
    last = loss.cause();
    playEnded = true;
    return;
  }
  if (was != app::SCREEN_PLAYING) return;
  if (now == app::SCREEN_TITLE) last = PlayEnding::Exit;
  if (now == app::SCREEN_GAME_OVER) last = loss.cause();
  playEnded = played && now != app::SCREEN_PLAYING;
}

PlayEnding PlayWatch::ending() const {
  return screen == app::SCREEN_PLAYING ? PlayEnding::ClosedDuringPlay : last;
}

}  // namespace korvanix::replay
