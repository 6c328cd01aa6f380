/*
 * Feeds a recorded run back to the game by standing in as its platform. runPass lets the game play
 * one pass, and the game's own calls to tickMs and pollMessage pull in that pass's record through
 * enterPass. The game's pass counter is therefore what moves the replay through its records, and
 * differences add up in lastTick_ to make the clock. Whichever step first sees the game stray
 * calls part, after which the clock stands still and no more messages come. The order is start,
 * then runPass until it returns false, then finish; position and moveTo belong between passes.
 */
#include "replay/replayer.hpp"

#include <algorithm>
#include <utility>

#include "app/app.hpp"
#include "app/pass_digest.hpp"
#include "app/state_dump.hpp"
#include "platform/profile_file.hpp"
#include "res/art.hpp"

namespace korvanix::replay {

// `why` is written only when the answer is false. An `art` of 0 stands for a recording that names
// none, so it gets its own wording.
bool sameArt(std::uint32_t art, std::string& why) {
  if (art == res::ART_VERSION) return true;
  why = "its last frame was drawn with " +
        (art == 0 ? std::string("the art of a version that did not name it")
                  : "art " + std::to_string(art)) +
        ", this version draws art " + std::to_string(res::ART_VERSION) + ": not compared";
  return false;
}

// The lower end is raised to 1 because lastGoodCheck_ is 0 until a check has matched: a first
// check failing at pass 1025 reads "between pass 1 and pass 1025".
std::string Verdict::parting() const {
  if (fromPass == pass) return "at pass " + std::to_string(pass) + ": " + reason;
  return "between pass " + std::to_string(std::max<std::uint64_t>(fromPass, 1)) + " and pass " +
         std::to_string(pass) + ": " + reason;
}

// Holds `replay` by reference, and positions point into its records, so it must outlive this
// object and stay unchanged.
Replayer::Replayer(const Replay& replay, std::string profilePath, platform::Platform* screen)
    : replay_(replay), profilePath_(std::move(profilePath)), screen_(screen) {}

// The system is set before the game is built, so whatever start-up asks of the platform is already
// answered from the recording.
void Replayer::start(platform::Platform* system) {
  platform::setSystem(system != nullptr ? system : this);
  app::staticInit(profilePath_);
  app::appStartup();
}

// The first parting stands and later calls change nothing. It names a single pass; a caller that
// only knows a range lowers verdict_.fromPass afterwards, which it may do only if the runs had not
// parted before its call.
void Replayer::part(std::uint64_t pass, std::string reason) {
  if (parted_) return;
  parted_ = true;
  verdict_.fromPass = pass;
  verdict_.pass = pass;
  verdict_.reason = std::move(reason);
}

// The recorder counts what start-up might read with the first pass; so do we.
void Replayer::enterPass() {
  const std::uint64_t pass = std::max<std::uint64_t>(app::app.passes, 1);
  // Every tick count and message poll comes through here, so only the first one in a pass sets it
  // up.
  if (pass == pass_) return;
  // Reading too few tick counts shows only once the pass is over, so it is tested as the next one
  // begins; finish does the same for the last pass.
  if (pass_ > 0 && ticksServed_ < passTicks_) {
    part(pass_, "the game read " + std::to_string(ticksServed_) + " tick counts, the recording " +
                    std::to_string(passTicks_));
  }
  pass_ = pass;
  passRecord_ = nullptr;
  passTicks_ = 0;
  ticksServed_ = 0;
  messageWaiting_ = false;
  const bool chained = replay_.version >= 3;
  // Takes in the state the previous pass left, so it must come before the checks below, which
  // compare the chain up to this point. Pass 1 has no pass before it.
  if (chained && pass > 1 && !parted_) chain_ = app::passDigest(chain_, lastTick_, soundPlaying_);
  const auto& records = replay_.records;
  // Checks take up no pass: those standing before the next pass's record are all used up here.
  for (; record_ < records.size() && records[record_].kind == RecordKind::Check; ++record_) {
    if (parted_) continue;
    const Record& check = records[record_];
    if (fnv1a(app::stateDump(lastTick_, soundPlaying_)) != check.stateDigest()) {
      part(pass, "the state differs from the recording's as this pass begins");
      verdict_.fromPass = lastGoodCheck_;
    } else if (chained && chain_ != replay_.chains[check.data]) {
      // The state came back to the recorded one: it differed in a pass between.
      part(pass - 1,
           "the state differed from the recording's in a pass since the last check, "
           "and came back to it by this one");
      // The states agree now, so the last pass that can have differed is the one before: with a
      // good check at pass 1025 and this one at 2049, the range is 1025 to 2048.
      verdict_.fromPass = std::max<std::uint64_t>(lastGoodCheck_, 1);
    } else {
      lastGoodCheck_ = pass;
    }
    // Each check covers only the passes since the one before it.
    chain_ = FNV_OFFSET;
  }
  if (record_ == records.size()) {
    part(pass, "the recording has no such pass");
    return;
  }
  const Record& record = records[record_];
  passRecord_ = &record;
  passIndex_ = inRecord_;
  // Only a record's first pass loads the cursor. Later passes go on from where runDelta left it,
  // or they would read the first entries again.
  if (inRecord_ == 0) cursor_ = record.cursor;
  switch (record.kind) {
    case RecordKind::Idle:
      break;
    case RecordKind::Even:
    case RecordKind::Packed:
    case RecordKind::Coded:
      passTicks_ = 1;
      // Decoded once per pass and kept, because runDelta may move the cursor on.
      passDelta_ = runDelta(record, passIndex_, cursor_);
      break;
    case RecordKind::Pass:
      // For a Pass record `count` is the number of tick counts in its one pass; for the other
      // kinds it is a number of passes.
      passTicks_ = record.count;
      messageWaiting_ = record.hasMessage();
      passMessage_ = record.message();
      break;
    case RecordKind::Check:
      break;
  }
  const auto& tapped = replay_.runMessages;
  // Only the next tap is looked at, so taps must be in pass order. A tap replaces the message the
  // record itself gave.
  if (runMessage_ < tapped.size() && tapped[runMessage_].pass == pass) {
    messageWaiting_ = true;
    passMessage_ = tapped[runMessage_++].message();
  }
  const std::uint32_t passes = record.kind == RecordKind::Pass ? 1 : record.count;
  // Moves on to the next pass already: in a run of 3, passIndex_ is 0, 1, 2, and the third pass
  // leaves record_ at the following record. passRecord_ keeps the one being played.
  if (++inRecord_ == passes) {
    ++record_;
    inRecord_ = 0;
  }
}

// The cursor is the caller's, so nextPassTick can look ahead with a copy while enterPass moves the
// real one.
std::uint32_t Replayer::runDelta(const Record& record, std::uint32_t index,
                                 std::size_t& cursor) const {
  if (record.kind == RecordKind::Even) return record.delta;
  if (record.kind == RecordKind::Coded) {
    // The reader has made sure that every word of a record is whole.
    std::uint32_t value = 0;
    replay_.decode(codeOf(record), cursor, replay_.digits.size() * 6, value);
    return value;
  }
  const std::uint32_t value = replay_.packed(record, index);
  // The highest value the width can hold marks an escape: at width 4, a 15 takes the whole
  // difference from the list, while a 3 with a base of 16 gives 19.
  if (record.escaped && value == (1u << record.width) - 1) return replay_.deltas[cursor++];
  return record.delta + value;
}

// Keeps one code at a time; asking for another rebuilds code_, which changes what an earlier
// reference shows.
const PrefixCode& Replayer::codeOf(const Record& record) const {
  if (codeIndex_ != record.data) {
    code_ = replay_.code(record.data);
    codeIndex_ = record.data;
  }
  return code_;
}

std::uint32_t Replayer::nextDelta() {
  const Record& record = *passRecord_;
  switch (record.kind) {
    case RecordKind::Even:
    case RecordKind::Packed:
    case RecordKind::Coded:
      return passDelta_;
    case RecordKind::Pass:
      // ticksServed_ still counts the readings before this one: with data 40 and two served, the
      // third is deltas[42]. tickMs must raise it only afterwards.
      return replay_.deltas[record.data + ticksServed_];
    case RecordKind::Idle:
    case RecordKind::Check:
      break;
  }
  return 0;
}

std::uint32_t Replayer::tickMs() {
  enterPass();
  if (parted_) return lastTick_;
  if (ticksServed_ == passTicks_) {
    part(pass_,
         "the game reads more tick counts than the recording's " + std::to_string(passTicks_));
    return lastTick_;
  }
  lastTick_ += nextDelta();
  if (ticksServed_++ == 0) firstTick_ = lastTick_;
  return lastTick_;
}

std::uint32_t Replayer::spinEndMs(std::uint32_t startMs, std::uint32_t waitMs) {
  // Older files do not hold the wait's end: it ends where a headless one would.
  if (replay_.version < 3) return startMs + waitMs;
  const std::uint32_t end = tickMs();
  // The unsigned difference holds across the clock's wrap: from 4294967290 to 4 is 10 ms.
  if (!parted_ && end - startMs < waitMs) {
    part(pass_, "a random draw's wait ends after " + std::to_string(end - startMs) + " ms of its " +
                    std::to_string(waitMs));
  }
  return end;
}

// Changes nothing of the replay's place. False also when the next pass reads no tick count, not
// just when no pass is left.
bool Replayer::nextPassTick(std::uint32_t& tick) const {
  std::size_t index = record_;
  const auto& records = replay_.records;
  while (index < records.size() && records[index].kind == RecordKind::Check) ++index;
  if (index == records.size()) return false;
  const Record& record = records[index];
  const std::uint32_t at = index == record_ ? inRecord_ : 0;
  // At a record's start cursor_ still belongs to the run before, so the record's own is used.
  std::size_t cursor = at == 0 ? record.cursor : cursor_;
  switch (record.kind) {
    case RecordKind::Even:
    case RecordKind::Packed:
    case RecordKind::Coded:
      tick = lastTick_ + runDelta(record, at, cursor);
      return true;
    case RecordKind::Pass:
      if (record.count == 0) return false;
      tick = lastTick_ + replay_.deltas[record.data];
      return true;
    case RecordKind::Idle:
    case RecordKind::Check:
      break;
  }
  return false;
}

// The values must follow the order of Position's fields. A new field that steers the replay has to
// be added there, here and in moveTo.
Replayer::Position Replayer::position() const {
  return {record_,      inRecord_,   pass_,      passRecord_,   passIndex_,
          passDelta_,   cursor_,     passTicks_, ticksServed_,  messageWaiting_,
          passMessage_, runMessage_, lastTick_,  soundPlaying_, lastGoodCheck_,
          chain_,       parted_,     over_,      verdict_};
}

void Replayer::moveTo(const Position& at) {
  record_ = at.record;
  inRecord_ = at.inRecord;
  pass_ = at.pass;
  passRecord_ = at.passRecord;
  passIndex_ = at.passIndex;
  passDelta_ = at.passDelta;
  cursor_ = at.cursor;
  passTicks_ = at.passTicks;
  ticksServed_ = at.ticksServed;
  messageWaiting_ = at.messageWaiting;
  passMessage_ = at.passMessage;
  runMessage_ = at.runMessage;
  lastTick_ = at.lastTick;
  lastGoodCheck_ = at.lastGoodCheck;
  chain_ = at.chain;
  parted_ = at.parted;
  over_ = at.over;
  verdict_ = at.verdict;
  // The sound goes through the calls that reach the screen, and only on a change, so a loop
  // already playing is not started again.
  if (at.soundPlaying != soundPlaying_) {
    if (at.soundPlaying) {
      startLoopingSound();
    } else {
      stopSound();
    }
  }
}

bool Replayer::pollMessage(platform::Message& out) {
  enterPass();
  if (screen_ != nullptr && pollScreen_) {
    // Keeps the window alive; a click or a close there ends the watching.
    platform::Message watcher;
    // The screen's messages are drained and never reach the game; a click or close only sets a
    // flag that the caller has to ask for.
    while (screen_->pollMessage(watcher)) {
      if (watcher.kind == platform::MessageKind::StylusDown ||
          watcher.kind == platform::MessageKind::Close) {
        stopRequested_ = true;
      }
    }
  }
  if (parted_ || !messageWaiting_) return false;
  messageWaiting_ = false;
  out = passMessage_;
  return true;
}

bool Replayer::createWindow(const char* title, platform::WindowProcedure procedure) {
  // The watched game's window is its own: the screen is only shown, and
  // never hears of the game's procedure, so a recorded close ends the
  // watched run and not the window it is watched in.
  procedure_ = procedure;
  if (screen_ != nullptr) return screen_->createWindow(title, nullptr);
  return true;
}

void Replayer::defaultHandling(const platform::Message& message) {
  // Closing destroys the window, and its procedure hears of it at once.
  if (message.kind == platform::MessageKind::Close && procedure_ != nullptr) {
    // The pointer is cleared before the call, so a second close, even from inside the procedure,
    // sends no second Destroy.
    std::exchange(procedure_, nullptr)(platform::Message{platform::MessageKind::Destroy, 0, 0});
  }
}

void Replayer::present(const std::uint16_t* pixels) {
  lastFrame_ = pixels;  // the surface keeps them until its next frame
  if (screen_ != nullptr) screen_->present(pixels);
}

void Replayer::startLoopingSound() {
  soundPlaying_ = true;
  if (screen_ != nullptr) screen_->startLoopingSound();
}

void Replayer::stopSound() {
  soundPlaying_ = false;
  if (screen_ != nullptr) screen_->stopSound();
}

bool Replayer::runPass() {
  if (over_) return false;
  const Ending& end = replay_.ending;
  // Reached on the call after the last recorded pass. A game still running is a parting only if
  // the recorded loop had ended by itself.
  if (app::app.passes >= end.passes) {
    over_ = true;
    if (app::app.running && end.finished) {
      part(app::app.passes, "the loop goes on where the recorded one ended");
    }
    return false;
  }
  // With 100 recorded passes, drawing is on when 98 or 99 have been played, that is for the last
  // two.
  if (onlyTheEnd_) app::app.drawFrames = app::app.passes + 2 >= end.passes;
  const bool goesOn = app::framePass();
  if (parted_) {
    over_ = true;
  } else if (!goesOn) {
    over_ = true;
    if (app::app.passes < end.passes) {
      part(app::app.passes,
           "the loop ends here, the recording goes on to pass " + std::to_string(end.passes));
    } else if (!end.finished) {
      part(app::app.passes, "the loop ends here, the recorded one was still running");
    }
  }
  return !over_;
}

Verdict Replayer::finish() {
  if (!parted_ && pass_ > 0 && ticksServed_ < passTicks_) {
    part(pass_, "the game read " + std::to_string(ticksServed_) + " tick counts, the recording " +
                    std::to_string(passTicks_));
  }
  // Shut-down comes while the replayer still serves as the system and before the profile is read,
  // and it runs for parted runs too. Drawing is switched on again because runPass may have left it
  // off.
  app::appShutdown();
  app::app.drawFrames = true;
  platform::setSystem(nullptr);
  if (parted_) return verdict_;
  const Ending& end = replay_.ending;
  std::string differs;
  auto add = [&](const char* what) {
    differs += differs.empty() ? "the final " : " and the ";
    differs += what;
  };
  if (fnv1a(app::stateDump(lastTick_, soundPlaying_)) != end.dumpDigest) add("state dump");
  std::string profile;
  const bool hasProfile = platform::readProfileText(app::record().profilePath(), profile);
  if (hasProfile != end.hasProfile || (hasProfile && profile != end.profile)) add("profile");
  const bool hasFrame = lastFrame_ != nullptr;
  // Both digests are told, so whoever looks into it sees what was drawn.
  std::string frames;
  const bool frameDiffers =
      hasFrame != end.hasFrame || (hasFrame && frameDigest(lastFrame_) != end.frameDigest);
  // sameArt is asked only about a differing frame, so an equal one leaves no note even if the art
  // differs.
  if (frameDiffers && !sameArt(replay_.art, verdict_.note)) {
    // Another art draws another frame; the rules are held by the state and profile.
  } else if (frameDiffers) {
    add("frame");
    frames = " (the frame drawn: ";
    if (hasFrame) {
      appendHex(frames, frameDigest(lastFrame_));
    } else {
      frames += "none";
    }
    frames += ", recorded: ";
    if (end.hasFrame) {
      appendHex(frames, end.frameDigest);
    } else {
      frames += "none";
    }
    frames += ")";
  }
  verdict_.pass = app::app.passes;
  // A difference found only at the end arose somewhere after the last matching check.
  verdict_.fromPass = lastGoodCheck_;
  if (differs.empty()) {
    verdict_.matched = true;
  } else {
    verdict_.reason =
        differs + (differs.find(" and ") == std::string::npos ? " differs" : " differ") + frames;
  }
  return verdict_;
}

}  // namespace korvanix::replay
