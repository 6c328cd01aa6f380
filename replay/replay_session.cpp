/*
 * Plays a recording through once, undrawn, to gather its events, pass times and periodic
 * snapshots, and then moves to a chosen pass by restoring a snapshot and replaying from it. The
 * start method has to come first, because seeking relies on the last pass, timeline and snapshots
 * it fills. Every way of moving, whether by time, event, step or running clock, ends in
 * seekToPass, which leaves pass_ equal to the global pass counter in app::app. Playback at a speed
 * is a series of such seeks, timed against a base that pausing, changing speed or seeking resets.
 */
#include "replay/replay_session.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/app.hpp"
#include "app/state_fields.hpp"
#include "game/game_record.hpp"
#include "platform/log.hpp"
#include "replay/play_ending.hpp"

namespace korvanix::replay {

int loadAndReport(const std::string& path, Replay& out, std::string& report) {
  ReplayError damage;
  const std::string name = platform::printable(path);
  switch (loadReplay(path, out, damage)) {
    case LoadResult::Loaded:
      return 0;
    case LoadResult::Unreadable:
      report = name + ": " + damage.message;
      return 1;
    case LoadResult::Damaged:
      report = name + ":" + std::to_string(damage.line) + ": " + damage.message;
      return 2;
  }
  return 1;
}

std::string_view eventName(EventKind kind) {
  switch (kind) {
    case EventKind::HostAppears:
      return "a host appears";
    case EventKind::CrackEnds:
      return "a crack ends";
    case EventKind::Login:
      return "login";
    case EventKind::TransferEnds:
      return "a transfer ends";
    case EventKind::Trash:
      return "trash";
    case EventKind::LinkChanges:
      return "the link changes";
    case EventKind::Traced:
      return "the trace catches the player";
    case EventKind::MoneyOut:
      return "the money runs out";
    case EventKind::LastHostGone:
      return "the last host is gone";
    case EventKind::Exit:
      return "EXIT";
  }
  return "";
}

// Read through the state list by name, so a watched field is a listed one.
struct ReplaySession::Watched {
  std::int32_t screen = 0;
  bool running = false;
  std::int32_t command = 0;
  std::int32_t hosts = 0;
  std::int32_t hacks = 0;
  std::int32_t score = 0;
  LossWatch loss;
  std::int32_t bounceCount = 0;
  // Entries past bounceCount stay zero and are not compared.
  std::int32_t bounceChain[game::SLOT_COUNT] = {};
};

ReplaySession::ReplaySession(const Replay& replay, std::string profilePath,
                             platform::Platform* screen)
    : player_(replay, std::move(profilePath), screen) {}

ReplaySession::Watched ReplaySession::watch() {
  using app::stateField;
  Watched now;
  now.screen = stateField<"screenState">();
  now.running = stateField<"running">();
  now.command = stateField<"commandState">();
  now.hosts = stateField<"activeHostCount">();
  now.hacks = stateField<"hacks">();
  now.score = stateField<"score">();
  now.loss.before();
  const auto& chain = stateField<"bounceChain">();
  // The count is clamped to the array's size before the copy, so a count out of range cannot read
  // or write past either chain.
  now.bounceCount =
      static_cast<std::int32_t>(app::clampedCount(stateField<"bounceCount">(), std::size(chain)));
  std::copy_n(chain, now.bounceCount, now.bounceChain);
  return now;
}

// Events are deduced by comparing the state on both sides of one pass. One pass may note several,
// all under the same pass number, so events_ stays sorted by pass, as the searches in nextEvent
// and previousEvent need.
void ReplaySession::noteEvents(const Watched& before, const Watched& after, std::uint64_t pass) {
  auto note = [&](EventKind kind) { events_.push_back({pass, kind}); };
  const bool wasPlaying = before.screen == app::SCREEN_PLAYING;
  // The title's quit button moves to the board too, as the loop ends; a
  // play's first frame may lose it at once, in the pass of its login.
  const bool lostAtOnce =
      before.screen == app::SCREEN_TITLE && after.screen == app::SCREEN_GAME_OVER;
  const bool login = (before.screen == app::SCREEN_TITLE && after.screen == app::SCREEN_PLAYING &&
                      after.running) ||
                     lostAtOnce;
  if (login) note(EventKind::Login);
  if (wasPlaying && after.screen == app::SCREEN_TITLE) note(EventKind::Exit);
  if (wasPlaying && after.screen == app::SCREEN_TITLE) lastEnding_ = PlayEnding::Exit;
  if ((wasPlaying || lostAtOnce) && after.screen == app::SCREEN_GAME_OVER) {
    // The cause comes from what was captured before the losing pass, not from the state after it.
    const PlayEnding cause = before.loss.cause();
    lastEnding_ = cause;
    note(cause == PlayEnding::Traced         ? EventKind::Traced
         : cause == PlayEnding::LastHostGone ? EventKind::LastHostGone
                                             : EventKind::MoneyOut);
  }
  // The title's quit button puts the board up as the loop ends: no play.
  onBoard_ = after.screen == app::SCREEN_PLAYING && (wasPlaying || after.running);
  if (!(wasPlaying || login) || after.screen != app::SCREEN_PLAYING) return;
  // A play starts with no host, and its first frame brings one.
  if (after.hosts > (login ? 0 : before.hosts)) note(EventKind::HostAppears);
  // The remaining tests compare against a play already under way; at a login the earlier values
  // belong to the title or a former play.
  if (login) return;
  if (after.hacks > before.hacks) note(EventKind::CrackEnds);
  if (before.command == game::COMMAND_TRANSFERRING && after.command != game::COMMAND_TRANSFERRING) {
    note(EventKind::TransferEnds);
  }
  // Erasing a connected host pays three and frees its slot.
  if (before.command == game::COMMAND_CONNECTED && after.command == game::COMMAND_IDLE &&
      after.hosts < before.hosts && after.score - before.score >= 3) {
    note(EventKind::Trash);
  }
  // The counts are compared first, so the chains are walked only when both have the same length.
  if (before.bounceCount != after.bounceCount ||
      !std::equal(before.bounceChain, before.bounceChain + before.bounceCount, after.bounceChain)) {
    note(EventKind::LinkChanges);
  }
}

// The first pass over the recording. It keeps what only a full run can tell, then seeks back to
// the start; false means that the seek could not restore its snapshot.
bool ReplaySession::start(std::string& error) {
  player_.start();
  events_.clear();
  lastEnding_ = PlayEnding::QuitAtTitle;
  onBoard_ = false;
  snapshots_.clear();
  // Snapshot 0 is the state before any pass; snapshot i is the state after i * SNAPSHOT_EVERY
  // passes, which is how seekToPass finds one by division.
  snapshots_.emplace_back();
  app::takeSnapshot(snapshots_.back().game);
  snapshots_.back().position = player_.position();
  Watched before = watch();
  timeline_ = {};
  PlayClock clock(&timeline_.passMs);
  app::app.drawFrames = false;
  for (;;) {
    const std::uint64_t ran = app::app.passes;
    const bool more = player_.runPass();
    // An unchanged counter means no pass ran, so there is nothing to time or compare.
    if (app::app.passes == ran) break;
    const std::uint64_t pass = app::app.passes;
    clock.pass(player_.passTicks(), player_.passFirstTick(), player_.lastTick());
    const Watched after = watch();
    noteEvents(before, after, pass);
    before = after;
    if (!more) break;
    if (pass % SNAPSHOT_EVERY == 0) {
      snapshots_.emplace_back();
      app::takeSnapshot(snapshots_.back().game);
      snapshots_.back().position = player_.position();
    }
  }
  clock.finish();
  app::app.drawFrames = true;
  lastPass_ = app::app.passes;
  pass_ = lastPass_;
  // Taken at the end of the full run, before seeking moves the player back.
  parted_ = player_.parted();
  parting_ = player_.partingSoFar();
  if (lastPass_ == 0) return true;
  pass_ = lastPass_ + 1;  // anything but where it lands, so the seek runs
  seekToStart();
  if (!error_.empty()) {
    error = error_;
    return false;
  }
  return true;
}

void ReplaySession::runTo(std::uint64_t pass) {
  // For a target of 100, passes up to 98 run undrawn and 99 and 100 are drawn.
  while (app::app.passes < pass) {
    // A pass that takes the quit draws nothing: the one before it is drawn too.
    app::app.drawFrames = app::app.passes + 2 >= pass;
    if (!player_.runPass()) break;
  }
  app::app.drawFrames = true;
  pass_ = app::app.passes;
}

// Going back, or ahead by more than SNAPSHOT_EVERY, starts from a snapshot; a shorter way ahead is
// simply played. If restoring fails, error_ holds the reason and pass_ keeps its value.
void ReplaySession::seekToPass(std::uint64_t pass) {
  rebase();
  if (lastPass_ == 0) return;
  pass = std::clamp<std::uint64_t>(pass, 1, lastPass_);
  if (pass == pass_) return;
  if (pass < pass_ || pass - pass_ > SNAPSHOT_EVERY) {
    // Two passes at least are played on, so the landing's frame is drawn.
    const std::size_t index =
        std::min<std::size_t>((pass < 2 ? 0 : pass - 2) / SNAPSHOT_EVERY, snapshots_.size() - 1);
    const Snapshot& from = snapshots_[index];
    if (!app::restoreSnapshot(from.game, error_)) {
      platform::log("cannot go back in the replay: %s", error_.c_str());
      return;
    }
    player_.moveTo(from.position);
  }
  runTo(pass);
}

void ReplaySession::seekToTime(std::uint32_t ms) {
  // The pass on screen then, as a moment on the command line names it.
  seekToPass(std::max<std::uint64_t>(timeline_.passAt(ms), 1));
}

void ReplaySession::seekBy(std::int64_t ms) {
  // Signed 64-bit arithmetic lets a step back pass zero before the clamp: 3000 ms moved by -5000
  // gives -2000, then 0.
  const std::int64_t target = std::clamp<std::int64_t>(std::int64_t{timeMs()} + ms, 0, lengthMs());
  seekToTime(static_cast<std::uint32_t>(target));
}

bool ReplaySession::nextEvent() {
  // Finds the first event strictly after pass_, so events sharing a pass make one stop and
  // repeated calls always advance.
  const auto next =
      std::upper_bound(events_.begin(), events_.end(), pass_,
                       [](std::uint64_t pass, const Event& e) { return pass < e.pass; });
  if (next == events_.end()) return false;
  seekToPass(next->pass);
  return true;
}

bool ReplaySession::previousEvent() {
  // The event before the first one at or after pass_ is strictly earlier, so an event on the
  // current pass is skipped.
  const auto at =
      std::lower_bound(events_.begin(), events_.end(), pass_,
                       [](const Event& e, std::uint64_t pass) { return e.pass < pass; });
  if (at == events_.begin()) return false;
  seekToPass(std::prev(at)->pass);
  return true;
}

void ReplaySession::advance(std::uint32_t realMs) {
  if (paused_ || atEnd()) {
    rebase();
    return;
  }
  // The first call after a reset only sets the base; playing starts with the next one.
  if (!clockSet_) {
    clockSet_ = true;
    baseRealMs_ = realMs;
    baseTimeMs_ = timeMs();
    return;
  }
  // Measured from the base rather than the last call, so rounding does not add up. At 8 quarters,
  // 100 ms of real time moves 200 ms on.
  const std::uint64_t target =
      baseTimeMs_ + std::uint64_t{realMs - baseRealMs_} * SPEED_QUARTERS[speed_] / 4;
  // The last pass up by then.
  const std::uint64_t due = std::min(timeline_.passAt(target), lastPass_);
  if (due <= pass_) return;
  // As a seek, without moving the clock's base.
  const bool set = clockSet_;
  seekToPass(due);
  clockSet_ = set;
}

std::string ReplaySession::speedText() const {
  const std::uint32_t quarters = SPEED_QUARTERS[speed_];
  if (quarters < 4) return quarters == 1 ? "1/4x" : "1/2x";
  return std::to_string(quarters / 4) + "x";
}

void ReplaySession::faster() {
  if (speed_ + 1 < SPEED_QUARTERS.size()) ++speed_;
  // A new base keeps the time already elapsed from being counted again at the new speed.
  rebase();
}

void ReplaySession::slower() {
  if (speed_ > 0) --speed_;
  rebase();
}

void ReplaySession::setPaused(bool paused) {
  paused_ = paused;
  rebase();
}

void ReplaySession::togglePause() {
  setPaused(!paused_);
}

void ReplaySession::stepForward() {
  if (paused_) seekToPass(pass_ + 1);
}

void ReplaySession::stepBack() {
  // The test on pass_ also keeps the unsigned subtraction from wrapping at zero.
  if (paused_ && pass_ > 1) seekToPass(pass_ - 1);
}

// Seeks to the end before asking the player for its verdict, wherever the viewer had stopped.
Verdict ReplaySession::finish() {
  seekToEnd();
  return player_.finish();
}

}  // namespace korvanix::replay
