#include "replay/play_timeline.hpp"

#include <algorithm>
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
  const Verdict verdict = player.finish();
  if (!verdict.matched) {
    error = "parts from the recording " + verdict.parting();
    return false;
  }
  // Each change at the moment its pass's frame went up (start-up: 0); a
  // stop while stopped changes nothing.
  bool on = false;
  for (const CaptureScreen::Change& change : run.screen().soundChanges()) {
    const std::uint64_t pass = std::min<std::uint64_t>(change.pass, times.size());
    const std::uint64_t at = pass == 0 ? 0 : times[pass - 1];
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
  firstDrawn_ = onScreen > 2 ? onScreen - 2 : 0;
  return true;
}

const std::uint16_t* PlayFrames::frameAt(std::uint64_t ms, bool& fresh) {
  const std::vector<std::uint64_t>& times = timeline_->passMs;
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
  fresh = std::exchange(fresh_, false);
  return held_.data();
}

void PlayFrames::finish() {
  if (!started_) return;
  started_ = false;
  run_.player().finish();
}

}  // namespace korvanix::replay
