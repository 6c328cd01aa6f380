#include "backends/headless/play_timeline.hpp"

#include <algorithm>
#include <charconv>

#include "app/app.hpp"
#include "game/game_record.hpp"
#include "platform/tap_latch.hpp"
#include "replay/replay_profile.hpp"
#include "replay/replayer.hpp"

namespace korvanix::headless {

bool CaptureScreen::createWindow(const char* /*title*/, platform::WindowProcedure procedure) {
  procedure_ = procedure;
  return true;
}

void CaptureScreen::defaultHandling(const platform::Message& message) {
  // Closing destroys the window, and its procedure hears of it at once.
  if (message.kind == platform::MessageKind::Close && procedure_ != nullptr) {
    std::exchange(procedure_, nullptr)(platform::Message{platform::MessageKind::Destroy, 0, 0});
  }
}

void CaptureScreen::startLoopingSound() {
  changes_.push_back({app::app.passes, true});
}

void CaptureScreen::stopSound() {
  changes_.push_back({app::app.passes, false});
}

std::uint64_t PlayTimeline::passAt(std::uint64_t ms) const {
  return static_cast<std::uint64_t>(std::upper_bound(passMs.begin(), passMs.end(), ms) -
                                    passMs.begin());
}

bool timePlay(const replay::Replay& recording, PlayTimeline& timeline, std::string& error) {
  timeline = {};
  replay::ReplayProfile profile;
  if (!profile.prepare(recording, {}, error)) {
    error = "cannot lay down the recorded profile: " + error;
    return false;
  }
  app::freshProcess();
  CaptureScreen screen;
  replay::Replayer player(recording, profile.path(), &screen);
  player.drawOnlyTheEnd();
  player.start();
  auto& times = timeline.passMs;
  std::uint32_t lastTick = 0;  // the clock's last reading
  std::uint64_t lastMs = 0;    // when the last reading pass's frame went up
  std::size_t idleFrom = 0;    // the first of the passes since, which read no clock
  // Passes that read no clock are spread evenly up to `untilMs`.
  auto spreadIdle = [&](std::uint64_t untilMs) {
    const std::uint64_t idle = times.size() - idleFrom;
    for (std::uint64_t i = 0; i < idle; ++i)
      times[idleFrom + i] = lastMs + (untilMs - lastMs) * (i + 1) / (idle + 1);
  };
  for (;;) {
    std::uint32_t firstTick = 0;
    const bool reads = player.nextPassTick(firstTick);
    const std::uint64_t before = app::app.passes;
    const bool goesOn = player.runPass();
    if (app::app.passes == before) break;
    if (reads) {
      const std::uint64_t idle = times.size() - idleFrom;
      const std::uint64_t firstMs =
          lastMs + std::min<std::uint64_t>(firstTick - lastTick, LONGEST_PASS_MS * (idle + 1));
      spreadIdle(firstMs);
      const std::uint32_t tick = player.lastTick();
      lastMs = firstMs + std::min<std::uint64_t>(tick - firstTick, LONGEST_PASS_MS);
      lastTick = tick;
      times.push_back(lastMs);
      idleFrom = times.size();
    } else {
      times.push_back(0);
    }
    if (!goesOn) break;
  }
  // After the last reading, the window's pace.
  spreadIdle(lastMs + (times.size() - idleFrom + 1) * 1000 / DISPLAY_RATE);
  const replay::Verdict verdict = player.finish();
  if (!verdict.matched) {
    error = "parts from the recording " + verdict.parting();
    return false;
  }
  // Each change at the moment its pass's frame went up (start-up: 0); a
  // stop while stopped changes nothing.
  bool on = false;
  for (const CaptureScreen::Change& change : screen.soundChanges()) {
    const std::uint64_t pass = std::min<std::uint64_t>(change.pass, times.size());
    const std::uint64_t at = pass == 0 ? 0 : times[pass - 1];
    if (!change.on && !on) continue;
    on = change.on;
    timeline.sound.push_back({at, change.on});
  }
  return true;
}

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
    for (; at != end && *at >= '0' && *at <= '9' && digits < 3; ++at, ++digits)
      thousandths = thousandths * 10 + static_cast<std::uint64_t>(*at - '0');
    ok = digits > 0;
    for (; digits < 3; ++digits) thousandths *= 10;
  }
  if (!ok || at != end) {
    error = "a moment is SS, MM:SS (seconds to three decimals) or #P, not " + text;
    return false;
  }
  ms = seconds * 1000 + thousandths;
  return true;
}

}  // namespace korvanix::headless
