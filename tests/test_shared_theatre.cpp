// The window's theatre on its replay: a recorded close, quit or destroy
// ends the watched run and never reaches the window it is shown in; the
// end is held with the line that says how the play ended; a jump names the
// events it lands on. On the fake seam, as the replay tests play.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "backends/shared/replay_strip.hpp"
#include "backends/shared/theatre.hpp"
#include "backends/shared/watch_window.hpp"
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
  replay::Replay record(const std::vector<Step>& steps, bool finished = true,
                        std::string* file = nullptr) {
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
    if (file != nullptr) *file = text;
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

// The watching window as the loop sees it: a clock that runs a quarter of
// a second a frame, and a viewer who, at given frames, presses keys or
// closes the window.
class ClockedScreen final : public platform::Platform {
 public:
  std::uint32_t tickMs() override { return now; }
  void spinUntil(std::uint32_t, std::uint32_t) override {}
  bool createWindow(const char* /*title*/, platform::WindowProcedure /*procedure*/) override {
    return true;
  }
  void defaultHandling(const platform::Message&) override {}
  void present(const std::uint16_t* /*pixels*/) override {}
  void startLoopingSound() override {}
  void stopSound() override {}
  std::string defaultProfilePath() override { return {}; }

  std::uint32_t now = 1000;
};

struct ViewerAct {
  int frame;
  const char* key;  // nullptr: the window's close button
  bool ctrl = false;
};

class Viewer final : public shared::TheatreWindow {
 public:
  explicit Viewer(std::vector<ViewerAct> acts) : acts_(std::move(acts)) {}
  platform::Platform& seam() override { return screen; }
  bool showStrip(int rows, std::string& /*error*/) override {
    stripRows = rows;
    return true;
  }
  void presentTheatre(const std::uint16_t* /*strip*/, const std::uint16_t* cover) override {
    ++frames;
    legendShown = cover != nullptr;
    if (legendShown) ++legendFrames;
    screen.now += 250;
    for (const ViewerAct& act : acts_) {
      if (act.frame != frames) continue;
      if (act.key == nullptr) {
        screen.postMessage({platform::MessageKind::Close, 0, 0});
      } else {
        ASSERT_NE(input_, nullptr) << "a key at frame " << frames << " with no one listening";
        EXPECT_TRUE(input_->key(act.key, false, act.ctrl, false)) << act.key;
      }
    }
    // A loop that never ends fails here rather than hanging the suite.
    if (frames > 1000) input_->leave = true;
  }
  void listen(shared::TheatreInput* input) override { input_ = input; }

  ClockedScreen screen;
  int stripRows = 0;
  int frames = 0;
  int legendFrames = 0;
  bool legendShown = false;
  bool listening() const { return input_ != nullptr; }

 private:
  std::vector<ViewerAct> acts_;
  shared::TheatreInput* input_ = nullptr;
};

// The window's watch loop, on a viewer's keys and closes: the verdict is
// given only for a run played to its end; a run left, sought to its end or
// closed is stopped where it stood; Esc hides the legend before it leaves.
TEST_F(TheatreTest, TheWatchLoopDoesWhatTheViewerAsks) {
  std::string text;
  const replay::Replay replay = record(
      {passes(30), LOGIN_TAP, passes(90), EXIT_TAP, passes(20), QUIT_TAP, passes(5)}, true, &text);
  const std::string path = (folder_ / "watched.replay").string();
  std::ofstream(path, std::ios::binary) << text;
  const std::string passes = std::to_string(replay.ending.passes);
  const struct {
    const char* what;
    std::vector<ViewerAct> acts;
    const char* said;  // what the loop prints, before the pass it stood at
    bool atTheEnd;
    int minFrames;
  } cases[] = {
      // The play lasts a few seconds: 40 frames are ten.
      {"held at the end, then Esc", {{40, "Escape"}}, "watched to the end", true, 40},
      {"End, then Esc", {{1, "End"}, {2, "Escape"}}, "stopped at pass", true, 2},
      {"Esc while playing", {{2, "Escape"}}, "stopped at pass", false, 2},
      {"the close button while playing", {{2, nullptr}}, "stopped at pass", false, 2},
      {"a seek back from the end plays on to the end again",
       {{40, "Home"}, {80, "Escape"}},
       "watched to the end",
       true,
       80},
      {"F1, then Esc hides the legend and a second Esc leaves",
       {{1, "F1"}, {4, "Escape"}, {6, "Escape"}},
       "stopped at pass",
       false,
       6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    resetGame();
    Viewer viewer(c.acts);
    platform::setSystem(&viewer.screen);
    ::testing::internal::CaptureStdout();
    const int status = shared::watchInWindow(viewer, path);
    const std::string out = ::testing::internal::GetCapturedStdout();
    platform::setSystem(machine_.get());
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    // Where it stood as it ended: the verdict is only ever given at the end.
    const std::size_t stopped = out.find("stopped at pass ");
    const bool atTheEnd = stopped == std::string::npos ||
                          out.compare(stopped, std::string::npos,
                                      "stopped at pass " + passes + " of " + passes + "\n") == 0;
    EXPECT_EQ(atTheEnd, c.atTheEnd) << out;
    EXPECT_GE(viewer.frames, c.minFrames);
    EXPECT_EQ(viewer.stripRows, shared::STRIP_HEIGHT);
    EXPECT_FALSE(viewer.listening()) << "the window still hands its keys to a theatre gone";
    EXPECT_FALSE(viewer.legendShown) << "left with the legend up";
  }
}

// The theatre's keys and clicks, as a window's input handler hands them
// over: the legend's key, Esc taking the legend down first, keys held down,
// keys that are the window's own, and clicks on the bar, on a mark and
// below the bar.
TEST(TheatreInput, KeysAndClicksBecomeWhatWasAsked) {
  shared::StripView view;
  view.lengthMs = 60000;
  view.marks = {{15000, 1}, {30000, 2}};
  shared::TheatreInput input(view);

  EXPECT_FALSE(input.key("a", false, false, false)) << "not the theatre's: the window's own";
  EXPECT_FALSE(input.key("F11", false, false, false));
  EXPECT_TRUE(input.asked.empty());

  EXPECT_TRUE(input.key("F1", false, false, false));
  EXPECT_TRUE(input.legend);
  EXPECT_TRUE(input.key("F1", false, false, true)) << "held";
  EXPECT_TRUE(input.legend) << "a held F1 flickers the legend";
  EXPECT_TRUE(input.key("Escape", false, false, false));
  EXPECT_FALSE(input.legend);
  EXPECT_FALSE(input.leave) << "Esc took the legend down and left too";

  EXPECT_TRUE(input.key(" ", false, false, false));
  EXPECT_TRUE(input.key(" ", false, false, true)) << "held";
  EXPECT_EQ(input.asked.size(), 1u) << "a held pause key paused and unpaused";
  EXPECT_TRUE(input.key("ArrowRight", false, false, false));
  EXPECT_TRUE(input.key("ArrowRight", false, false, true));
  EXPECT_EQ(input.asked.size(), 3u) << "a held seek key seeks on";
  input.asked.clear();

  // A mark's column on the bar; the same column below it; the bar away
  // from any mark.
  const int markColumn = shared::BAR_LEFT + (shared::BAR_RIGHT - shared::BAR_LEFT) / 4;
  ASSERT_EQ(shared::markAt(markColumn, view), 0);
  input.click({markColumn, shared::BAR_TOP + 1});
  input.click({markColumn, shared::BAR_BOTTOM + shared::MARK_REACH + 3});
  input.click({(shared::BAR_LEFT + shared::BAR_RIGHT) * 3 / 4, shared::BAR_TOP + 1});
  ASSERT_EQ(input.asked.size(), 3u);
  EXPECT_TRUE(input.asked[0].mark);
  EXPECT_EQ(input.asked[0].control, replay::TheatreControl::ToPass);
  EXPECT_EQ(input.asked[0].value, 0);
  EXPECT_FALSE(input.asked[1].mark);
  EXPECT_EQ(input.asked[1].control, replay::TheatreControl::ToTime);
  EXPECT_EQ(input.asked[1].value, shared::stripTimeAt(markColumn, view.lengthMs));
  EXPECT_FALSE(input.asked[2].mark);
  EXPECT_EQ(input.asked[2].control, replay::TheatreControl::ToTime);

  EXPECT_TRUE(input.key("Escape", false, false, false));
  EXPECT_TRUE(input.leave);
}

}  // namespace
}  // namespace korvanix
