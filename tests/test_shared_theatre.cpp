// The window's theatre on its replay: a recorded close, quit or destroy
// ends the watched run and never reaches the window it is shown in; the
// end is held with the line that says how the play ended; a jump names the
// events it lands on. On the fake seam, as the replay tests play.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "backends/shared/replay_strip.hpp"
#include "backends/shared/theatre.hpp"
#include "game/game_record.hpp"
#include "platform/tap_latch.hpp"
#include "replay/recorder.hpp"
#include "replay/replay_file.hpp"
#include "replay/replay_profile.hpp"
#include "replay/replay_session.hpp"
#include "support/app_fixture.hpp"
#include "support/jittery_machine.hpp"

namespace korvanix {
namespace {

// The window a replay is watched in, as the replay sees it: what reached it
// is counted.
class Screen final : public platform::Platform {
 public:
  std::uint32_t tickMs() override { return 0; }
  void spinUntil(std::uint32_t, std::uint32_t) override {}
  bool createWindow(const char* /*title*/, platform::WindowProcedure procedure) override {
    ++windowsShown;
    procedureHandedOver = procedure != nullptr;
    return true;
  }
  void defaultHandling(const platform::Message& message) override {
    if (message.kind == platform::MessageKind::Close) ++closes;
  }
  void present(const std::uint16_t* /*pixels*/) override { ++frames; }
  void startLoopingSound() override {}
  void stopSound() override {}
  std::string defaultProfilePath() override { return {}; }

  int windowsShown = 0;
  bool procedureHandedOver = false;
  int closes = 0;
  int frames = 0;
};

struct Step {
  enum What : std::uint8_t { Tap, Close, Passes } what;
  int x = 0;
  int y = 0;
  int passes = 0;
};

constexpr Step passes(int count) {
  return {Step::Passes, 0, 0, count};
}
constexpr Step tapAt(int x, int y) {
  return {Step::Tap, x, y, 0};
}
constexpr Step CLOSE{Step::Close, 0, 0, 0};
// Where the plays tap: the title's login and quit, and the board's EXIT.
constexpr Step LOGIN_TAP = tapAt(120, 115);
constexpr Step QUIT_TAP = tapAt(120, 165);
constexpr Step EXIT_TAP = tapAt(217, 310);

class TheatreTest : public testing::AppFixture {
 protected:
  void resetGame() {
    game::play = game::PlayState{};
    platform::tapLatch = platform::TapLatch{};
    app::app = app::AppState{};
  }

  // A run on the fake seam, recorded from its start: the steps, then the
  // recording finished as the loop ended, or stopped from outside as a
  // kept play is.
  replay::Replay record(const std::vector<Step>& steps, bool finished = true) {
    resetGame();
    writeProfile("0\n0\n100\n1\n0\n");
    testing::JitteryMachine clock(*machine_);
    replay::RecordingPlatform recorder(clock);
    platform::setSystem(&recorder);
    app::staticInit(profilePath_);
    app::appStartup();
    bool running = true;
    for (const Step& step : steps) {
      if (step.what == Step::Tap) tap(step.x, step.y);
      if (step.what == Step::Close) machine_->postMessage({platform::MessageKind::Close, 0, 0});
      for (int i = 0; i < step.passes && running; ++i) {
        clock.frame();
        running = app::framePass();
      }
    }
    EXPECT_EQ(running, !finished) << "the steps end the run exactly when it is finished";
    app::appShutdown();
    const std::string text = recorder.finish(finished);
    platform::setSystem(machine_.get());
    replay::Replay replay;
    replay::ReplayError error;
    EXPECT_TRUE(replay::parseReplay(text, replay, error)) << error.line << ": " << error.message;
    return replay;
  }

  // Watches `replay` on `screen` as the window does, standing at its start.
  void watch(std::optional<replay::ReplaySession>& session, const replay::Replay& replay,
             Screen& screen) {
    resetGame();
    writeProfile("garbage the replay must replace\n");
    replay::ReplayProfile profile;
    std::string error;
    ASSERT_TRUE(profile.prepare(replay, profilePath_, error)) << error;
    session.emplace(replay, profilePath_, &screen);
    session->player().leaveInputToWatcher();
    ASSERT_TRUE(session->start(error)) << error;
  }
};

// However the recorded run ended, the watched game ends and the window it
// is shown in stays: it was shown once, was never handed the game's window
// procedure, and no close reached it. The end is held with the line that
// says how the play ended.
TEST_F(TheatreTest, TheEndIsHeldWithHowThePlayEnded) {
  const struct {
    const char* what;
    std::vector<Step> steps;
    bool finished;
    const char* line;
  } cases[] = {
      {"closed in a play",
       {passes(30), LOGIN_TAP, passes(90), CLOSE, passes(5)},
       true,
       "The window was closed during the play."},
      {"EXIT, then EXIT THE CONSOLE",
       {passes(30), LOGIN_TAP, passes(90), EXIT_TAP, passes(20), QUIT_TAP, passes(5)},
       true,
       "The play ended with EXIT."},
      {"EXIT, then closed on the title",
       {passes(30), LOGIN_TAP, passes(90), EXIT_TAP, passes(20), CLOSE, passes(5)},
       true,
       "The play ended with EXIT."},
      {"quit at the title",
       {passes(30), QUIT_TAP, passes(5)},
       true,
       "The player quit at the title."},
      {"stopped from outside in a play (a kept play)",
       {passes(30), LOGIN_TAP, passes(90)},
       false,
       "The recording ends here, unfinished."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const replay::Replay replay = record(c.steps, c.finished);
    Screen screen;
    std::optional<replay::ReplaySession> session;
    watch(session, replay, screen);
    ASSERT_TRUE(session.has_value());
    session->seekToEnd();
    EXPECT_TRUE(session->atEnd());
    EXPECT_EQ(shared::endingLine(*session, replay.ending.finished), c.line);
    EXPECT_EQ(screen.windowsShown, 1);
    EXPECT_FALSE(screen.procedureHandedOver) << "the watched game's window calls reach the window";
    EXPECT_EQ(screen.closes, 0) << "the recorded close reached the watching window";
    EXPECT_GT(screen.frames, 0);
    // And it replays as recorded.
    EXPECT_TRUE(session->finish().matched);
    session.reset();
    platform::setSystem(machine_.get());
  }
}

// A run that parts from its recording is held where it parts, and says so.
TEST_F(TheatreTest, ARunThatPartsSaysWhere) {
  // Long enough on the title for a check of the state.
  replay::Replay replay = record({passes(2100), QUIT_TAP, passes(5)});
  ASSERT_TRUE(replay.hasProfile);
  replay.profile = "5\n0\n100\n1\n0\n";  // another score: the first check parts
  Screen screen;
  std::optional<replay::ReplaySession> session;
  watch(session, replay, screen);
  ASSERT_TRUE(session->parted());
  session->seekToEnd();
  EXPECT_EQ(shared::endingLine(*session, replay.ending.finished),
            "Parts from its recording at pass " + std::to_string(session->parting().pass) + ".");
  EXPECT_EQ(session->pass(), session->lastPass());
  EXPECT_LT(session->lastPass(), replay.ending.passes);
  session->finish();
  session.reset();
  platform::setSystem(machine_.get());
}

// A jump names every event of the pass it lands on, with its time; a pass
// with none is named by nothing.
TEST_F(TheatreTest, AJumpNamesTheEventsItReached) {
  const replay::Replay replay =
      record({passes(30), LOGIN_TAP, passes(90), EXIT_TAP, passes(20), QUIT_TAP, passes(5)});
  Screen screen;
  std::optional<replay::ReplaySession> session;
  watch(session, replay, screen);
  EXPECT_EQ(shared::eventsHere(*session), "") << "the first pass";
  ASSERT_TRUE(session->nextEvent());
  // The login's pass brings the play's first host.
  EXPECT_EQ(shared::eventsHere(*session),
            "login, a host appears at " + shared::clockText(session->timeMs()));
  EXPECT_LT(session->timeMs(), 3000u);
  session->seekToEnd();
  ASSERT_TRUE(session->previousEvent());
  EXPECT_EQ(shared::eventsHere(*session), "EXIT at " + shared::clockText(session->timeMs()));
  session->stepForward();  // only while paused: no move
  session->setPaused(true);
  session->stepForward();
  EXPECT_EQ(shared::eventsHere(*session), "");
  session->finish();
  session.reset();
  platform::setSystem(machine_.get());
}

}  // namespace
}  // namespace korvanix
