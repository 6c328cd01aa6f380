/*
 * Puts a replay session's current state into words for the theatre, without changing the session.
 */
#include "backends/shared/theatre.hpp"

#include <algorithm>

#include "backends/shared/replay_strip.hpp"

namespace korvanix::shared {

std::string endingLine(const replay::ReplaySession& session, bool finished) {
  // Parting outranks both the unfinished line and the recorded ending.
  if (session.parted()) {
    return "Parts from its recording at pass " + std::to_string(session.parting().pass) + ".";
  }
  if (!finished) return "The recording ends here, unfinished.";
  return std::string(replay::endingSentence(session.ending()));
}

std::string eventsHere(const replay::ReplaySession& session) {
  const auto& events = session.events();
  // The search needs events in pass order: with passes 3, 7, 7, 9 and the session at 7, it lands
  // on the first 7 and the loop stops at 9.
  const auto first =
      std::lower_bound(events.begin(), events.end(), session.pass(),
                       [](const replay::Event& e, std::uint64_t pass) { return e.pass < pass; });
  std::string named;
  for (auto event = first; event != events.end() && event->pass == session.pass(); ++event) {
    if (!named.empty()) named += ", ";
    named += replay::eventName(event->kind);
  }
  if (named.empty()) return named;
  return named + " at " + clockText(session.timeMs());
}

}  // namespace korvanix::shared
