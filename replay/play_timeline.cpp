/*
 * Replays a recording off screen, first to learn when each pass's frame was up, then again to hand
 * out the pictures. timePlay feeds each pass's clock readings to PlayClock and turns the sound
 * changes, noted by pass number, into moments. PlayFrames needs that finished timeline: it replays
 * passes until the next one lies after the moment asked. Both runs drive the one global app state,
 * so they go one after the other, not interleaved.
 */
#include "replay/play_timeline.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "app/app.hpp"
#include "res/layout.hpp"

namespace korvanix::replay {

namespace {
constexpr std::size_t FRAME_PIXELS =
    static_cast<std::size_t>(res::SCREEN_WIDTH) * res::SCREEN_HEIGHT;
}

bool CaptureScreen::createWindow(const char* /*title*/, platform::WindowProcedure procedure) {
  procedure_ = procedure;
  return true;
}

void CaptureScreen::defaultHandling(const platform::Message& message) {
  // Closing destroys the window, and its procedure hears of it at once.
  if (message.kind == platform::MessageKind::Close && procedure_ != nullptr) {
    // Emptied before the call, so a second Close, even one sent from inside the procedure, brings
    // no second Destroy.
    std::exchange(procedure_, nullptr)(platform::Message{platform::MessageKind::Destroy, 0, 0});
  }
}

void CaptureScreen::startLoopingSound() {
  changes_.push_back({app::app.passes, true});
}

void CaptureScreen::stopSound() {
  changes_.push_back({app::app.passes, false});
}

namespace {

std::uint32_t held(std::uint64_t ms) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, UINT32_MAX));
}

}  // namespace

void PlayClock::idlePasses(std::uint64_t count) {
  idle_ += count;
  // Placed when the next reading (or the end) says over how long.
  if (times_ != nullptr) times_->insert(times_->end(), count, 0);
}

// With the last reading pass at 1000 ms, two idle passes and a reading 51 ticks later, the idle
// ones land on 1017 and 1034 and this one on 1051, plus whatever it spun.
void PlayClock::readingPass(std::uint32_t firstTick, std::uint32_t lastTick) {
  const std::uint64_t paced = pacedMs(idle_ + 1);
  // Both are unsigned 32-bit ticks, so the difference stays right when the counter wraps to 0
  // between the two readings.
  std::uint64_t gap = firstTick - lastTick_;
  // The first reading has no earlier one to measure from, so it takes the paced time too. With no
  // idle passes that is 16 ms: a gap of 2016 is kept, 2017 becomes 16.
  if (!haveReading_ || gap > paced + LONGEST_GAP_MS) gap = paced;
  const std::uint64_t spin = std::min<std::uint32_t>(lastTick - firstTick, LONGEST_SPIN_MS);
  if (times_ != nullptr) {
    const std::size_t from = times_->size() - idle_;
    for (std::uint64_t i = 0; i < idle_; ++i) {
      (*times_)[from + i] = held(lastMs_ + gap * (i + 1) / (idle_ + 1));
    }
  }
  lastMs_ += gap + spin;
  // The true tick, even when the gap was cut, so a stall is not counted again in the next gap.
  lastTick_ = lastTick;
  haveReading_ = true;
  idle_ = 0;
  if (times_ != nullptr) times_->push_back(held(lastMs_));
}

void PlayClock::finish() {
  if (times_ != nullptr) {
    const std::size_t from = times_->size() - idle_;
    // Each is paced by its whole count from the last reading, 16, 33 and 50 ms, so the rounding
    // does not add up.
    for (std::uint64_t i = 0; i < idle_; ++i) (*times_)[from + i] = held(lastMs_ + pacedMs(i + 1));
  }
  lastMs_ += pacedMs(idle_);
  idle_ = 0;
}

std::uint64_t PlayTimeline::passAt(std::uint64_t ms) const {
  // Counts the passes up at or before ms: with moments 16, 33 and 50, asking for 33 gives 2 and
  // for 15 gives 0.
  return static_cast<std::uint64_t>(std::upper_bound(passMs.begin(), passMs.end(), ms) -
                                    passMs.begin());
}

bool PlayTimeline::soundOnAt(std::uint64_t ms) const {
  const auto next = std::upper_bound(
      sound.begin(), sound.end(), ms,
      [](std::uint64_t at, const SoundChange& change) { return at < change.atMs; });
  return next != sound.begin() && std::prev(next)->on;
}

bool CapturedRun::start(const Replay& recording, bool onlyTheEnd, std::string& error) {
  if (!profile_.prepare(recording, {}, error)) {
    error = "cannot lay down the recorded profile: " + error;
    return false;
  }
  app::freshProcess();
  player_.emplace(recording, profile_.path(), &screen_);
  if (onlyTheEnd) player_->drawOnlyTheEnd();
  player_->start();
  return true;
}

bool timePlay(const Replay& recording, PlayTimeline& timeline, std::string& error) {
  timeline = {};
  CapturedRun run;
  if (!run.start(recording, true, error)) return false;
  Replayer& player = run.player();
  auto& times = timeline.passMs;
  PlayClock clock(&times);
  for (;;) {
    const std::uint64_t before = app::app.passes;
    const bool goesOn = player.runPass();
    if (app::app.passes == before) break;
    clock.pass(player.passTicks(), player.passFirstTick(), player.lastTick());
    if (!goesOn) break;
  }
  // Idle passes at the end hold 0 until this, and timeAt below reads them.
  clock.finish();
  const Verdict verdict = player.finish();
  if (!verdict.matched) {
    error = "parts from the recording " + verdict.parting();
    return false;
  }
  // Each change at the moment its pass's frame went up (start-up: 0); a
  // stop while stopped changes nothing.
  bool on = false;
  for (const CaptureScreen::Change& change : run.screen().soundChanges()) {
    const std::uint64_t at = timeline.timeAt(change.pass);
    if (!change.on && !on) continue;
    on = change.on;
    timeline.sound.push_back({at, change.on});
  }
  return true;
}

bool PlayFrames::start(const Replay& recording, const PlayTimeline& timeline, std::uint64_t firstMs,
                       std::string& error) {
  if (!run_.start(recording, false, error)) return false;
  started_ = true;
  timeline_ = &timeline;
  held_.assign(FRAME_PIXELS, 0);
  // From a pass before the one on screen at the start: a pass that takes
  // the quit presents nothing.
  const std::uint64_t onScreen = timeline.passAt(firstMs);
  // With pass 5 on screen, drawing starts at pass 3.
  firstDrawn_ = onScreen > 2 ? onScreen - 2 : 0;
  return true;
}

const std::uint16_t* PlayFrames::frameAt(std::uint64_t ms, bool& fresh) {
  const std::vector<std::uint32_t>& times = timeline_->passMs;
  // passesRun_ is also the index of the next pass's moment, so asking for an earlier ms than last
  // time runs nothing and gives the same picture again.
  while (!over_ && passesRun_ < times.size() && times[passesRun_] <= ms) {
    ++passesRun_;
    // Frames nobody sees are not drawn; drawing changes nothing but pixels.
    app::app.drawFrames = passesRun_ >= firstDrawn_;
    over_ = !run_.player().runPass();
    if (const std::uint16_t* frame = run_.screen().takeFrame(); frame != nullptr) {
      if (std::memcmp(held_.data(), frame, FRAME_PIXELS * sizeof(std::uint16_t)) != 0) {
        std::memcpy(held_.data(), frame, FRAME_PIXELS * sizeof(std::uint16_t));
        fresh_ = true;
      }
      anyFrame_ = true;
    }
  }
  // Several passes may run in one call, and one changed picture among them is enough for fresh.
  fresh = std::exchange(fresh_, false);
  return held_.data();
}

void PlayFrames::finish() {
  // The destructor calls this too, and after a failed start there may be no player to finish.
  if (!started_) return;
  started_ = false;
  run_.player().finish();
}

// "1:02.5" gives 62500. ms is left as it was when the answer is false.
bool parseMoment(const std::string& text, const PlayTimeline& timeline, std::uint64_t& ms,
                 std::string& error) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  auto number = [](const char*& at, const char* stop, std::uint64_t& value) {
    if (at == stop || *at < '0' || *at > '9') return false;
    const auto parsed = std::from_chars(at, stop, value);
    if (parsed.ec != std::errc()) return false;
    at = parsed.ptr;
    return true;
  };
  if (!text.empty() && text[0] == '#') {
    const char* at = begin + 1;
    std::uint64_t pass = 0;
    if (!number(at, end, pass) || at != end) {
      error = "a pass is #P, P a whole number, not " + text;
      return false;
    }
    if (pass == 0 || pass > timeline.passMs.size()) {
      error =
          "the play has passes 1 to " + std::to_string(timeline.passMs.size()) + ", not " + text;
      return false;
    }
    ms = timeline.passMs[pass - 1];
    return true;
  }
  const char* at = begin;
  std::uint64_t first = 0;
  std::uint64_t seconds = 0;
  // The bound keeps the products with 60 and 1000 below well within 64 bits.
  bool ok = number(at, end, first) && first < 1'000'000'000;
  if (ok && at != end && *at == ':') {
    ++at;
    const char* secondsAt = at;
    ok = number(at, end, seconds) && at - secondsAt == 2 && seconds < 60;
    seconds += first * 60;
  } else {
    seconds = first;
  }
  std::uint64_t thousandths = 0;
  if (ok && at != end && *at == '.') {
    ++at;
    int digits = 0;
    // A fourth digit is left unread, so "1.2345" fails the check for the end of the text.
    for (; at != end && *at >= '0' && *at <= '9' && digits < 3; ++at, ++digits)
      thousandths = thousandths * 10 + static_cast<std::uint64_t>(*at - '0');
    ok = digits > 0;
    // Fills up to three places, so ".5" after the seconds is 500 thousandths and not 5.
    for (; digits < 3; ++digits) thousandths *= 10;
  }
  if (!ok || at != end) {
    error = "a moment is SS, MM:SS (seconds to three decimals) or #P, not " + text;
    return false;
  }
  ms = seconds * 1000 + thousandths;
  return true;
}

}  // namespace korvanix::replay
