// The whole state the loop and the rules keep between two passes, taken and
// put back as one: a replay seeks by going back to one of these and playing
// on. What the screen shows is not in it: every frame is drawn afresh.
#pragma once
#include <optional>
#include <string>
#include <tuple>

#include "app/state_fields.hpp"

namespace korvanix::app {

template <class Parts>
struct CopiesOf;
template <class... Parts>
struct CopiesOf<std::tuple<Parts...>> {
  using type = std::tuple<std::optional<Parts>...>;
};

struct GameSnapshot {
  // Each struct the state lives in (StateParts), copied whole.
  CopiesOf<StateParts>::type parts;
  // The profile file: a play's start reads it again, so it is state too.
  bool hasProfile = false;
  std::string profile;
};

// The state after the last pass; needs the record built (staticInit).
void takeSnapshot(GameSnapshot& into);
// Puts it all back, the profile file included: written again only when it
// differs, and removed when the snapshot had none. Only for a profile
// nobody else owns (a replay's own); false with the reason.
bool restoreSnapshot(const GameSnapshot& from, std::string& error);

}  // namespace korvanix::app
