// Recording a run and playing it back: a recorded play on a clock that
// jitters as a real one does replays to the same end; a replay whose inputs
// were changed parts from its recording at the pass where it happens; a
// damaged file is refused with its line before anything runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/state_dump.hpp"
#include "game/game_record.hpp"
#include "platform/tap_latch.hpp"
#include "replay/play_list.hpp"
#include "replay/play_timeline.hpp"
#include "replay/recorder.hpp"
#include "replay/replay_file.hpp"
#include "replay/replay_profile.hpp"
#include "replay/replay_session.hpp"
#include "replay/replayer.hpp"
#include "replay/resume.hpp"
#include "support/app_fixture.hpp"
#include "support/forwarding_platform.hpp"
#include "support/jittery_machine.hpp"
#include "support/path_kinds.hpp"

// Every allocation of this test program is counted, so a test can see what
// the recorder allocates while the game plays.
namespace {
std::atomic<std::uint64_t> allocations{0};
}  // namespace

// Out of line, so the compiler never pairs an inlined free with a new.
[[gnu::noinline]] void* operator new(std::size_t size) {
  ++allocations;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* block) noexcept {
  std::free(block);
}
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}

namespace korvanix {
namespace {

using replay::Replay;
using replay::ReplayError;

// Button and host positions on the board.
struct Point {
  int x, y;
};
constexpr Point LOGIN_BUTTON{120, 115}, TITLE_QUIT{120, 165}, SLOT0{5, 35}, SLOT1{29, 25},
    HACK{100, 173}, LOGIN{20, 173}, XFER{140, 173}, LOGOUT{60, 173}, BNC{220, 173}, TRASH{180, 173},
    EXIT{217, 310};

// Sets the text digests of a replay edited by hand right again, so the edit
// reaches the game instead of being refused as damage.
std::string reseal(const std::string& text) {
  std::string out;
  std::uint64_t digest = replay::FNV_OFFSET;  // of `out` so far
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("check ", 0) == 0 || line.rfind("end ", 0) == 0) {
      line.resize(line.size() - 16);
      replay::appendHex(line, digest);
    }
    line += '\n';
    digest = replay::fnv1a(line, digest);
    out += line;
  }
  return out;
}

// `blocks` lines of `line`, 2000 passes each, every one followed by the
// check a recording writes after so many passes: files at the limits.
std::string checkedBlocks(const std::string& line, std::size_t blocks) {
  std::string out;
  for (std::size_t block = 1; block <= blocks; ++block) {
    out += line + "\ncheck " + std::to_string(block * 2000 + 1) +
           " 0000000000000000 0000000000000000\n";
  }
  return out;
}

class ReplayTest : public testing::AppFixture {
 protected:
  void resetGame() {
    game::play = game::PlayState{};
    platform::tapLatch = platform::TapLatch{};
    app::app = app::AppState{};
  }

  // A whole play: a crack, a transfer, a second host, a bounced link, a
  // trash and EXIT, then the quit from the title. With `stopAfter` the run
  // is stopped from outside after that many passes instead. With
  // `snapshotAt`, the replay so far is taken into `snapshot` after that many
  // passes, and the play goes on.
  std::string recordPlay(std::uint64_t stopAfter = 0, std::uint64_t snapshotAt = 0,
                         std::string* snapshot = nullptr, std::uint32_t spreadMs = 0) {
    writeProfile("0\n0\n100\n1\n0\n");
    testing::JitteryMachine clock(*machine_, spreadMs);
    replay::RecordingPlatform recorder(clock);
    platform::setSystem(&recorder);
    app::staticInit(profilePath_);
    app::appStartup();
    bool running = true;
    auto passes = [&](int count) {
      for (int i = 0; i < count && running; ++i) {
        if (snapshot != nullptr && app::app.passes == snapshotAt) {
          *snapshot = recorder.snapshot(&snapshotLengthMs_);
        }
        if (stopAfter > 0 && app::app.passes == stopAfter) {
          running = false;
          break;
        }
        clock.frame();
        running = app::framePass();
      }
    };
    auto tapThen = [&](Point at, int count) {
      tap(at.x, at.y);
      passes(count);
    };
    passes(30);
    tapThen(LOGIN_BUTTON, 5);
    tapThen(SLOT0, 5);
    tapThen(HACK, 600);
    tapThen(LOGIN, 5);
    tapThen(XFER, 700);
    tapThen(LOGOUT, 3200);  // the second host comes after 61 s of play
    tapThen(SLOT0, 5);
    tapThen(BNC, 5);
    tapThen(SLOT1, 5);
    tapThen(HACK, 700);
    tapThen(LOGIN, 5);
    tapThen(TRASH, 5);
    tapThen(BNC, 5);
    tapThen(EXIT, 20);
    tapThen(TITLE_QUIT, 5);
    app::appShutdown();
    std::string text = recorder.finish(running == false && stopAfter == 0);
    recordedLengthMs_ = recorder.lengthMs();
    platform::setSystem(machine_.get());
    return text;
  }
  // A play from `profile`: each tap, then that many passes; `watch` sees
  // every pass as a backend's does. The replay, finished.
  std::string recordTaps(const std::string& profile,
                         const std::vector<std::pair<Point, int>>& steps,
                         replay::PlayWatch& watch) {
    writeProfile(profile);
    testing::JitteryMachine clock(*machine_);
    replay::RecordingPlatform recorder(clock);
    platform::setSystem(&recorder);
    app::staticInit(profilePath_);
    app::appStartup();
    for (const auto& [at, count] : steps) {
      tap(at.x, at.y);
      for (int i = 0; i < count; ++i) {
        clock.frame();
        watch.before();
        if (!app::framePass()) break;
        watch.after();
      }
    }
    app::appShutdown();
    std::string text = recorder.finish(false);
    platform::setSystem(machine_.get());
    return text;
  }

  // The lengths the recorder gave its replay and its snapshot.
  std::uint64_t recordedLengthMs_ = 0;
  std::uint64_t snapshotLengthMs_ = 0;

  Replay parse(const std::string& text) {
    Replay replay;
    ReplayError error;
    EXPECT_TRUE(replay::parseReplay(text, replay, error)) << error.line << ": " << error.message;
    return replay;
  }

  // With `onlyTheEnd`, as a headless replay nobody watches: no frame drawn
  // before the last two passes.
  replay::Verdict play(const Replay& replay, bool onlyTheEnd = false) {
    resetGame();
    // A replay's profile replaces a file a save may replace; one that
    // started with none needs a path where nothing is.
    if (replay.hasProfile) writeProfile("garbage the replay must replace\n");
    replay::ReplayProfile profile;
    std::string error;
    EXPECT_TRUE(profile.prepare(replay, profilePath_, error)) << error;
    replay::Replayer player(replay, profilePath_);
    if (onlyTheEnd) player.drawOnlyTheEnd();
    player.start();
    while (player.runPass()) {
    }
    replay::Verdict verdict = player.finish();
    platform::setSystem(machine_.get());
    return verdict;
  }
};

TEST_F(ReplayTest, ARecordedPlayReplaysToTheSameStateProfileAndFrame) {
  const std::string text = recordPlay();
  ASSERT_EQ(app::app.running, false) << "the play quits from the title";
  EXPECT_NE(text.find("\ncheck 4001 "), std::string::npos) << "a check every 2000 passes";
  EXPECT_NE(text.find("\nh "), std::string::npos) << "jittering frames go out in a prefix code";
  EXPECT_NE(text.find(" = "), std::string::npos) << "a steady jitter keeps its code";
  const Replay replay = parse(text);
  EXPECT_TRUE(replay.ending.finished);
  EXPECT_GT(replay.ticks, 5000u);
  EXPECT_EQ(replay.messages, 15u) << "every tap, and the quit is the title's";
  const replay::Verdict verdict = play(replay);
  EXPECT_TRUE(verdict.matched) << verdict.pass << ": " << verdict.reason;
  EXPECT_EQ(app::record().savedScore, 8) << "the replay played the whole game";
}

// What a kept play's lines say of its length is what a replay of it times:
// the recorder keeps the play's clock as it records.
TEST_F(ReplayTest, ARecordingKnowsItsLengthOnThePlaysClock) {
  std::string snapshot;
  const std::string text = recordPlay(0, 3000, &snapshot, 40);
  for (const auto& [what, replayText, lengthMs] :
       {std::tuple{"the whole run", text, recordedLengthMs_},
        std::tuple{"a snapshot", snapshot, snapshotLengthMs_}}) {
    replay::PlayTimeline timeline;
    std::string error;
    ASSERT_TRUE(replay::timePlay(parse(replayText), timeline, error)) << what << error;
    EXPECT_EQ(timeline.lengthMs(), lengthMs) << what;
    EXPECT_GT(lengthMs, 40'000u) << what;
  }
}

TEST_F(ReplayTest, ARecordingNamesItsArtAndItsPlay) {
  testing::JitteryMachine clock(*machine_);
  // A run of one pass on each recorder.
  auto record = [&](replay::RecordingPlatform& recorder) {
    resetGame();
    platform::setSystem(&recorder);
    app::staticInit(profilePath_);
    app::appStartup();
    app::framePass();
    app::appShutdown();
    std::string text = recorder.finish(false);
    platform::setSystem(machine_.get());
    return text;
  };
  replay::RecordingPlatform named(clock, {0xabcdef, 1'797'595'200});
  const std::string namedText = record(named);
  EXPECT_EQ(
      namedText.rfind("korvanix-replay 4\nart 2\nplay 0000000000abcdef 1797595200\nprofile ", 0),
      0u)
      << namedText;
  const Replay read = parse(namedText);
  EXPECT_EQ(read.art, 2u);
  EXPECT_EQ(read.play.id, 0xabcdefu);
  EXPECT_EQ(read.play.startedSeconds, 1'797'595'200u);
  replay::RecordingPlatform unnamed(clock);
  const std::string unnamedText = record(unnamed);
  EXPECT_EQ(unnamedText.rfind("korvanix-replay 4\nart 2\nprofile ", 0), 0u) << unnamedText;
  EXPECT_FALSE(parse(unnamedText).play.named());
}

// Frames wandering over 16 to 55 ms: codes of a score of differences and
// words of many lengths.
TEST_F(ReplayTest, AWanderingClockReplaysToTheSameEnd) {
  const Replay replay = parse(recordPlay(0, 0, nullptr, 40));
  std::size_t most = 0;
  std::size_t lengths = 0;
  for (std::uint32_t index = 0; index < replay.codes.size(); ++index) {
    const replay::PrefixCode code = replay.code(index);
    most = std::max(most, code.symbols.size());
    lengths = std::max<std::size_t>(
        lengths, static_cast<std::size_t>(std::count_if(code.counts.begin(), code.counts.end(),
                                                        [](std::uint32_t n) { return n > 0; })));
  }
  EXPECT_GT(most, 15u);
  EXPECT_GT(lengths, 3u);
  const replay::Verdict verdict = play(replay);
  EXPECT_TRUE(verdict.matched) << verdict.pass << ": " << verdict.reason;
}

// The recorder allocates nothing in a pass: five thousand passes on the
// board, with and without it, differ only by the checks' dumps (and the
// Huffman codes are made in room kept from the start).
TEST_F(ReplayTest, RecordingAllocatesNothingInAPass) {
  constexpr int PASSES = 5000;
  auto allocationsOnTheBoard = [&](bool recording) {
    resetGame();
    writeProfile("0\n0\n1000\n1\n0\n");
    testing::JitteryMachine clock(*machine_);
    std::optional<replay::RecordingPlatform> recorder;
    if (recording) recorder.emplace(clock);
    platform::setSystem(recording ? static_cast<platform::Platform*>(&*recorder) : &clock);
    app::staticInit(profilePath_);
    app::appStartup();
    tap(LOGIN_BUTTON.x, LOGIN_BUTTON.y);
    for (int i = 0; i < 100; ++i) {
      clock.frame();
      app::framePass();
    }
    const std::uint64_t before = allocations;
    for (int i = 0; i < PASSES; ++i) {
      clock.frame();
      app::framePass();
    }
    const std::uint64_t during = allocations - before;
    EXPECT_EQ(app::app.passes, 100u + PASSES);
    app::appShutdown();
    platform::setSystem(machine_.get());
    return static_cast<std::int64_t>(during);
  };
  const std::int64_t plain = allocationsOnTheBoard(false);
  const std::int64_t recorded = allocationsOnTheBoard(true);
  // Each check's dump takes a couple; one a pass would be thousands.
  EXPECT_LE(recorded, plain + 5 * 4)
      << plain << " allocations without, " << recorded << " with the recorder";
}

// Between the game and a replayer: keeps the first tick count each pass reads.
class FirstTicks final : public testing::ForwardingPlatform {
 public:
  explicit FirstTicks(replay::Replayer& player) : ForwardingPlatform(player) {}
  std::uint32_t tickMs() override {
    const std::uint32_t tick = next().tickMs();
    if (!read_) first = tick;
    read_ = true;
    return tick;
  }
  void nextPass() { read_ = false; }

  std::uint32_t first = 0;
  bool read() const { return read_; }

 private:
  bool read_ = false;
};

// A window paces a replay by the tick the next pass reads first: peeking at
// it, in any kind of line, must give just that and move nothing.
TEST_F(ReplayTest, TheNextPassTickIsTheTickThePassReadsFirst) {
  const Replay replay = parse(recordPlay(0, 0, nullptr, 40));
  resetGame();
  replay::ReplayProfile profile;
  std::string error;
  ASSERT_TRUE(profile.prepare(replay, profilePath_, error)) << error;
  replay::Replayer player(replay, profilePath_);
  FirstTicks spy(player);
  player.start(&spy);
  std::uint64_t peeked = 0;
  for (;;) {
    std::uint32_t next = 0;
    const bool hasTick = player.nextPassTick(next);
    spy.nextPass();
    const bool goesOn = player.runPass();
    ASSERT_EQ(hasTick, spy.read()) << "pass " << app::app.passes;
    if (hasTick) {
      ASSERT_EQ(next, spy.first) << "pass " << app::app.passes;
      ++peeked;
    }
    if (!goesOn) break;
  }
  const replay::Verdict verdict = player.finish();
  platform::setSystem(machine_.get());
  EXPECT_TRUE(verdict.matched) << verdict.pass << ": " << verdict.reason;
  std::uint64_t passesWithTicks = 0;
  for (const replay::Record& record : replay.records) {
    if (record.kind == replay::RecordKind::Pass) {
      passesWithTicks += record.count > 0 ? 1 : 0;
    } else if (record.kind != replay::RecordKind::Idle &&
               record.kind != replay::RecordKind::Check) {
      passesWithTicks += record.count;
    }
  }
  EXPECT_EQ(peeked, passesWithTicks) << "every pass that reads a tick was peeked at";
  EXPECT_FALSE(replay.codes.empty()) << "coded lines among them";
}

TEST_F(ReplayTest, ARunStoppedFromOutsideReplaysUpToWhereItStopped) {
  const std::string text = recordPlay(2500);
  EXPECT_NE(text.find("\nend unfinished passes 2500 "), std::string::npos);
  const replay::Verdict verdict = play(parse(text));
  EXPECT_TRUE(verdict.matched) << verdict.pass << ": " << verdict.reason;
  EXPECT_EQ(app::app.running, true) << "the loop had not ended where the run was stopped";
}

// Skipping the frames nobody sees leaves the last one as recorded, whether
// the run ends on the title, just after the play starts, on the board, or on
// the title after a whole play (0: not stopped).
class DrawOnlyTheEndTest : public ReplayTest,
                           public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(DrawOnlyTheEndTest, KeepsTheLastFrame) {
  const Replay replay = parse(recordPlay(GetParam()));
  const replay::Verdict verdict = play(replay, true);
  EXPECT_TRUE(verdict.matched) << verdict.pass << ": " << verdict.reason;
  EXPECT_TRUE(app::app.drawFrames) << "drawing is back on after the replay";
}

INSTANTIATE_TEST_SUITE_P(StoppedAfter, DrawOnlyTheEndTest, ::testing::Values(20u, 33u, 2500u, 0u));

// What a watcher sees at a pass: the state dump and the frame.
struct Seen {
  std::uint64_t pass = 0;
  std::string dump;
  std::uint64_t frame = 0;
  std::string how;
};

class ReplaySessionTest : public ReplayTest {
 protected:
  Seen seen(const replay::Replayer& player, std::string how) const {
    return {app::app.passes, app::stateDump(player.lastTick(), player.soundPlaying()),
            player.lastFrame() == nullptr ? 0 : replay::frameDigest(player.lastFrame()),
            std::move(how)};
  }

  // A straight replay, every frame drawn, looked at after each of `passes`.
  std::vector<Seen> straight(const Replay& replay, std::vector<std::uint64_t> passes) {
    std::sort(passes.begin(), passes.end());
    resetGame();
    replay::ReplayProfile profile;
    std::string error;
    EXPECT_TRUE(profile.prepare(replay, profilePath_, error)) << error;
    replay::Replayer player(replay, profilePath_);
    player.start();
    std::vector<Seen> out;
    for (const std::uint64_t pass : passes) {
      while (app::app.passes < pass && player.runPass()) {
      }
      out.push_back(seen(player, ""));
    }
    player.finish();
    platform::setSystem(machine_.get());
    return out;
  }

  void startSession(std::optional<replay::ReplaySession>& session, const Replay& replay) {
    resetGame();
    writeProfile("garbage the replay must replace\n");
    replay::ReplayProfile profile;
    std::string error;
    ASSERT_TRUE(profile.prepare(replay, profilePath_, error)) << error;
    session.emplace(replay, profilePath_);
    ASSERT_TRUE(session->start(error)) << error;
  }
};

// Every way of moving lands where a straight replay to that pass stands.
TEST_F(ReplaySessionTest, EverySeekLandsOnTheStateAndFrameOfAStraightReplay) {
  const Replay replay = parse(recordPlay(0, 0, nullptr, 40));
  std::optional<replay::ReplaySession> session;
  startSession(session, replay);
  ASSERT_FALSE(session->parted()) << session->parting().parting();
  ASSERT_EQ(session->lastPass(), replay.ending.passes);
  ASSERT_GT(session->lastPass(), 4 * replay::SNAPSHOT_EVERY) << "seeks cross snapshots";
  replay::ReplaySession& s = *session;
  using Move = std::function<void(replay::ReplaySession&)>;
  const std::vector<std::pair<std::string, Move>> moves = {
      {"the start", [](auto&) {}},
      {"on 5 s", [](auto& s) { s.seekBy(5000); }},
      {"on 30 s", [](auto& s) { s.seekBy(30000); }},
      {"back 5 s", [](auto& s) { s.seekBy(-5000); }},
      {"on 30 s again", [](auto& s) { s.seekBy(30000); }},
      {"back 30 s", [](auto& s) { s.seekBy(-30000); }},
      {"to the end", [](auto& s) { s.seekToEnd(); }},
      {"back 5 s from the end", [](auto& s) { s.seekBy(-5000); }},
      {"to the start", [](auto& s) { s.seekToStart(); }},
      {"back from the start", [](auto& s) { s.seekBy(-30000); }},
      {"to a snapshot's pass", [](auto& s) { s.seekToPass(2 * replay::SNAPSHOT_EVERY); }},
      {"one past it", [](auto& s) { s.seekToPass(2 * replay::SNAPSHOT_EVERY + 1); }},
      {"one before it", [](auto& s) { s.seekToPass(2 * replay::SNAPSHOT_EVERY - 1); }},
      {"to the last pass but one", [&](auto& s) { s.seekToPass(s.lastPass() - 1); }},
      {"past the end", [](auto& s) { s.seekToPass(UINT64_MAX); }},
      {"paused, a pass back", [](auto& s) { s.setPaused(true), s.stepBack(); }},
      {"paused, two back", [](auto& s) { s.stepBack(), s.stepBack(); }},
      {"paused, a pass on", [](auto& s) { s.stepForward(); }},
      {"paused at 16x, back 30 s",
       [](auto& s) {
         while (s.speedIndex() + 1 < replay::SPEED_QUARTERS.size()) s.faster();
         s.seekBy(-30000);
       }},
      {"resumed at 16x for 2 s",
       [](auto& s) {
         s.setPaused(false);
         for (std::uint32_t ms = 0; ms <= 2000; ms += 16) s.advance(ms);
       }},
      {"at 1/4x for 2 s",
       [](auto& s) {
         while (s.speedIndex() > 0) s.slower();
         for (std::uint32_t ms = 5000; ms <= 7000; ms += 16) s.advance(ms);
       }},
  };
  std::vector<Seen> seenBySession;
  for (const auto& [how, move] : moves) {
    move(s);
    seenBySession.push_back(seen(s.player(), how));
  }
  // To each event in turn, then back over them all.
  s.seekToStart();
  while (s.nextEvent()) seenBySession.push_back(seen(s.player(), "the next event"));
  while (s.previousEvent()) seenBySession.push_back(seen(s.player(), "the event before"));
  std::vector<std::uint64_t> passes;
  for (const Seen& one : seenBySession) passes.push_back(one.pass);
  session.reset();
  platform::setSystem(machine_.get());
  const std::vector<Seen> reference = straight(replay, passes);
  for (const Seen& one : seenBySession) {
    const auto match = std::find_if(reference.begin(), reference.end(),
                                    [&](const Seen& r) { return r.pass == one.pass; });
    ASSERT_NE(match, reference.end());
    EXPECT_EQ(one.dump, match->dump) << one.how << ", pass " << one.pass;
    EXPECT_EQ(one.frame, match->frame) << one.how << ", pass " << one.pass;
  }
  EXPECT_GT(seenBySession.size(), moves.size() + 10) << "the play has events to go to";
}

TEST_F(ReplaySessionTest, ThePlaysEventsAreFoundInOrder) {
  const Replay replay = parse(recordPlay());
  std::optional<replay::ReplaySession> session;
  startSession(session, replay);
  std::vector<replay::EventKind> kinds;
  std::uint64_t previous = 0;
  for (const replay::Event& event : session->events()) {
    EXPECT_GE(event.pass, previous);
    previous = event.pass;
    if (kinds.empty() || kinds.back() != event.kind) kinds.push_back(event.kind);
  }
  using K = replay::EventKind;
  // Login, a host, its crack, the transfer's end, a second host, the link
  // bounced through the first, its crack, the trash, the link cut, EXIT.
  const std::vector<K> expected = {K::Login,       K::HostAppears, K::CrackEnds, K::TransferEnds,
                                   K::HostAppears, K::LinkChanges, K::CrackEnds, K::Trash,
                                   K::LinkChanges, K::Exit};
  std::string got;
  for (const K kind : kinds) got += std::string(replay::eventName(kind)) + ", ";
  EXPECT_EQ(kinds, expected) << got;
  EXPECT_TRUE(session->finish().matched);
}

// What lost a play is named alike in the kept plays' lines and the
// theatre's marks: the trace, the money, or the last host gone (trashed).
TEST_F(ReplaySessionTest, ALostPlayIsToldByWhatLostIt) {
  using K = replay::EventKind;
  using E = replay::PlayEnding;
  const struct {
    const char* what;
    const char* profile;
    std::vector<std::pair<Point, int>> steps;
    E ending;
    K event;
  } cases[] = {
      {"the only host trashed",
       "0\n0\n100\n1\n0\n",
       {{LOGIN_BUTTON, 5}, {SLOT0, 5}, {HACK, 600}, {LOGIN, 5}, {TRASH, 5}},
       E::LastHostGone,
       K::LastHostGone},
      {"caught connected",
       "0\n0\n100\n1\n0\n",
       {{LOGIN_BUTTON, 5}, {SLOT0, 5}, {HACK, 600}, {LOGIN, 2500}},
       E::Traced,
       K::Traced},
      {"the money drained", "0\n0\n1\n1\n0\n", {{LOGIN_BUTTON, 800}}, E::MoneyOut, K::MoneyOut},
      // From CPU level 15 the first host comes traced out and is lost at
      // once; a new one comes in that same frame, and the play is lost.
      {"the only host traced out",
       "1400\n0\n500\n15\n0\n",
       {{LOGIN_BUTTON, 5}},
       E::LastHostGone,
       K::LastHostGone},
      // Lost in the pass of its login: it played all the same.
      {"lost at its first frame", "0\n0\n0\n1\n0\n", {{LOGIN_BUTTON, 5}}, E::MoneyOut, K::MoneyOut},
  };
  for (const auto& c : cases) {
    resetGame();
    replay::PlayWatch watch;
    const Replay replay = parse(recordTaps(c.profile, c.steps, watch));
    EXPECT_EQ(app::app.screenState, app::SCREEN_GAME_OVER) << c.what;
    EXPECT_TRUE(watch.played) << c.what;
    EXPECT_EQ(replay::endingWords(watch.ending()), replay::endingWords(c.ending)) << c.what;
    std::optional<replay::ReplaySession> session;
    startSession(session, replay);
    ASSERT_FALSE(session->events().empty()) << c.what;
    EXPECT_EQ(replay::eventName(session->events().back().kind), replay::eventName(c.event))
        << c.what;
    session->finish();
  }
}

// The pace is the recorded one times the speed; paused, nothing moves.
TEST_F(ReplaySessionTest, ThePaceFollowsTheSpeed) {
  const Replay replay = parse(recordPlay());
  std::optional<replay::ReplaySession> session;
  startSession(session, replay);
  replay::ReplaySession& s = *session;
  s.seekToPass(1000);
  const struct {
    std::size_t speed;
    const char* text;
    std::uint32_t quarters;
  } speeds[] = {{0, "1/4x", 1}, {1, "1/2x", 2}, {2, "1x", 4}, {3, "2x", 8}, {6, "16x", 64}};
  std::uint32_t clock = 0;
  for (const auto& speed : speeds) {
    while (s.speedIndex() < speed.speed) s.faster();
    while (s.speedIndex() > speed.speed) s.slower();
    EXPECT_EQ(s.speedText(), speed.text);
    s.advance(clock);
    const std::uint32_t from = s.timeMs();
    for (int frame = 0; frame < 60; ++frame) s.advance(clock += 16);
    const std::uint32_t expected = 60 * 16 * speed.quarters / 4;
    EXPECT_LE(s.timeMs() - from, expected) << speed.text;
    EXPECT_GE(s.timeMs() - from + 60, expected) << speed.text;
  }
  s.setPaused(true);
  const std::uint64_t at = s.pass();
  for (int frame = 0; frame < 60; ++frame) s.advance(clock += 16);
  EXPECT_EQ(s.pass(), at) << "paused";
  s.stepForward();
  EXPECT_EQ(s.pass(), at + 1);
  s.setPaused(false);
  s.stepForward();
  EXPECT_EQ(s.pass(), at + 1) << "a single pass only while paused";
}

TEST_F(ReplayTest, TheReplaySoFarReplaysAndTheRecordingGoesOnUndisturbed) {
  // Mid-play, with a transfer running.
  constexpr std::uint64_t AT = 2500;
  std::string sofar;
  const std::string whole = recordPlay(0, AT, &sofar);
  EXPECT_NE(sofar.find("\nend unfinished passes 2500 "), std::string::npos) << sofar;
  replay::Verdict verdict = play(parse(sofar));
  EXPECT_TRUE(verdict.matched) << verdict.pass << ": " << verdict.reason;
  EXPECT_EQ(app::app.running, true) << "the replay so far stops where it was taken";
  verdict = play(parse(whole));
  EXPECT_TRUE(verdict.matched) << verdict.pass << ": " << verdict.reason;
  EXPECT_EQ(app::record().savedScore, 8) << "the replay played the whole game";
}

// A kept play comes back on a live machine whose clock is somewhere else
// entirely: the game's next reading goes on from the last replayed one, the
// standing file is never replaced, and the recording goes on as one replay.
TEST_F(ReplayTest, AKeptPlayResumesOnAnotherClockWithNoTimePassed) {
  constexpr std::uint64_t AT = 2500;  // a transfer running
  std::string sofar;
  recordPlay(0, AT, &sofar);
  const Replay kept = parse(sofar);
  resetGame();
  // The standing as it was kept (the recorded play went on to its EXIT).
  writeProfile(kept.ending.profile);
  struct stat before {};
  ASSERT_EQ(::stat(profilePath_.c_str(), &before), 0);
  testing::JitteryMachine live(*machine_);
  replay::RecordedRun run(live);
  std::string reason;
  ASSERT_TRUE(run.resume(kept, profilePath_, reason)) << reason;
  EXPECT_EQ(app::app.passes, AT);
  EXPECT_TRUE(replay::playInProgress());
  EXPECT_EQ(app::record().profilePath(), profilePath_);
  EXPECT_GT(run.resumedTick(), 40000u);
  // However long the window takes to come back, that time is nobody's:
  // the first live frame is one frame long.
  for (int i = 0; i < 20; ++i) live.frame();
  app::framePass();
  EXPECT_EQ(app::app.lastDtMs, 16) << "the restart's own time went into the play";
  for (int i = 0; i < 3000; ++i) {
    live.frame();
    app::framePass();
  }
  const std::string both = run.recorder().snapshot();
  struct stat after {};
  ASSERT_EQ(::stat(profilePath_.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino) << "resuming replaced the standing file";
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  platform::setSystem(machine_.get());
  const replay::Verdict verdict = play(parse(both));
  EXPECT_TRUE(verdict.matched) << verdict.parting();
  EXPECT_EQ(app::app.passes, AT + 3001);
  // A play kept before plays were named goes on under a name of its own,
  // which the next keep carries on.
  EXPECT_TRUE(parse(both).play.named());
}

TEST_F(ReplayTest, AKeptPlayThatPartsIsRefusedAndTheRunStartsAfresh) {
  std::string sofar;
  recordPlay(0, 2500, &sofar);
  const std::size_t at = sofar.find(" 100 173\n");
  ASSERT_NE(at, std::string::npos);
  sofar.replace(at, 9, " 100 190\n");
  resetGame();
  testing::JitteryMachine live(*machine_);
  replay::RecordedRun run(live);
  std::string reason;
  EXPECT_FALSE(run.resume(parse(reseal(sofar)), profilePath_, reason));
  EXPECT_NE(reason.find("state"), std::string::npos) << reason;
  run.start(profilePath_);
  EXPECT_EQ(app::app.passes, 0u);
  live.frame();
  app::framePass();
  EXPECT_EQ(app::app.screenState, app::SCREEN_TITLE);
  EXPECT_EQ(app::record().profilePath(), profilePath_);
  platform::setSystem(machine_.get());
}

// Edits that keep the file sound but change what reaches the game.
struct PartingCase {
  const char* name;
  const char* from;
  const char* to;
  const char* reason;
};

class PartingTest : public ReplayTest, public ::testing::WithParamInterface<PartingCase> {};

TEST_P(PartingTest, AChangedInputPartsFromTheRecording) {
  const PartingCase& c = GetParam();
  std::string text = recordPlay();
  const std::size_t at = text.find(c.from);
  ASSERT_NE(at, std::string::npos) << c.from;
  text.replace(at, std::string(c.from).size(), c.to);
  const replay::Verdict verdict = play(parse(reseal(text)));
  EXPECT_FALSE(verdict.matched);
  EXPECT_NE(verdict.reason.find(c.reason), std::string::npos) << verdict.reason;
  EXPECT_GT(verdict.pass, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, PartingTest,
    ::testing::Values(
        // The HACK tap misses its button: no crack, fewer ticks read later.
        PartingCase{"tap_moved", " 100 173\n", " 100 190\n", "state differs"},
        // A title tap on the quit strip ends the loop at once.
        PartingCase{"quit_early", "p tap 120 115", "p tap 120 165", "the loop ends here"},
        PartingCase{"claimed_unfinished", "\nend finished", "\nend unfinished",
                    "the loop ends here, the recorded one was still running"},
        PartingCase{"extra_tick", "p tap 120 115 : ", "p tap 120 115 : 0 ", "wait ends"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReplayTest, AnExtraTickInAPassIsCaughtInThatPass) {
  std::string text = recordPlay();
  // The starting pass: the play's start, the first host's draws, the first frame.
  const std::size_t at = text.find("p tap 120 115 : ");
  ASSERT_NE(at, std::string::npos);
  const std::size_t end = text.find('\n', at);
  text.insert(end, " 5");
  const Replay replay = parse(reseal(text));
  const replay::Verdict verdict = play(replay);
  EXPECT_FALSE(verdict.matched);
  EXPECT_EQ(verdict.pass, 31u);
  EXPECT_NE(verdict.reason.find("tick counts, the recording"), std::string::npos) << verdict.reason;
}

// Between the game and a replayer: at the start of one pass changes a
// number the rules never read in a play, and puts it back a pass later.
class OnePassChange final : public testing::ForwardingPlatform {
 public:
  OnePassChange(replay::Replayer& player, std::uint64_t pass)
      : ForwardingPlatform(player), pass_(pass) {}
  bool pollMessage(platform::Message& out) override {
    if (app::app.passes == pass_) app::record().homeX += 1;
    if (app::app.passes == pass_ + 1) app::record().homeX -= 1;
    return next().pollMessage(out);
  }

 private:
  std::uint64_t pass_;
};

// The differences of the first `p :` line (a host's draws) after `from`,
// with where the line starts and the pass it is.
struct DrawsLine {
  std::size_t at = 0;
  std::size_t end = 0;
  std::vector<std::uint32_t> deltas;
};
DrawsLine drawsLineAfter(const std::string& text, std::size_t from) {
  DrawsLine line;
  line.at = text.find("\np : ", from) + 1;
  line.end = text.find('\n', line.at);
  std::istringstream words(text.substr(line.at + 4, line.end - line.at - 4));
  for (std::uint32_t delta = 0; words >> delta;) line.deltas.push_back(delta);
  return line;
}
std::string withDeltas(const std::string& text, const DrawsLine& line) {
  std::string out = "p :";
  for (const std::uint32_t delta : line.deltas) out += " " + std::to_string(delta);
  return text.substr(0, line.at) + out + text.substr(line.end);
}
// The pass a line of the text plays: replayed with a dump every pass, it is
// the one whose last tick the line's deltas end on. Simpler: count passes
// of a straight reading up to it.
std::uint64_t passOfLine(const std::string& text, std::size_t at) {
  Replay replay;
  ReplayError error;
  const std::string cut = text.substr(0, at) +
                          "end finished passes 0 dump 0000000000000000 "
                          "profile none frame none text 0000000000000000\n";
  replay::parseReplay(reseal(cut), replay, error);
  // The reader names the passes the records hold before the end line.
  const std::string& message = error.message;
  const std::size_t counts = message.find("the records ");
  return counts == std::string::npos ? 0 : std::stoull(message.substr(counts + 12)) + 1;
}

// A difference that heals within a pass is caught by the chained digest of
// the next check, though the state as that check's pass begins matches; a
// wait that ends early parts at its own pass.
TEST_F(ReplayTest, APassThatDiffersAndHealsIsCaughtNearIt) {
  const std::string text = recordPlay();
  const std::size_t afterFirstCheck = text.find("\ncheck 2001 ");
  ASSERT_NE(afterFirstCheck, std::string::npos);

  // An edited frame tick the next reading makes up: one pass's clock is a
  // millisecond late, the next one's a millisecond early. A steady clock
  // writes its frames as `r` lines, whose passes are easily taken apart.
  {
    resetGame();
    writeProfile("0\n0\n1000\n1\n0\n");
    replay::RecordingPlatform recorder(*machine_);
    platform::setSystem(&recorder);
    app::staticInit(profilePath_);
    app::appStartup();
    tap(LOGIN_BUTTON.x, LOGIN_BUTTON.y);
    for (int i = 0; i < 4500; ++i) {
      machine_->advanceClock(16);
      app::framePass();
    }
    app::appShutdown();
    const std::string steady = recorder.finish(false);
    platform::setSystem(machine_.get());
    std::size_t at = steady.find("\ncheck 2001 ");
    std::uint64_t run = 0;
    for (; at != std::string::npos; at = steady.find("\nr 16 ", at + 1)) {
      const std::size_t end = steady.find('\n', at + 1);
      if (steady.compare(at, 6, "\nr 16 ") == 0)
        run = std::stoull(steady.substr(at + 6, end - at - 6));
      if (run >= 40) break;
    }
    ASSERT_NE(at, std::string::npos) << "a long run of even frames after the first check";
    const std::uint64_t editedPass = passOfLine(steady, at + 1) + 20;
    const std::size_t end = steady.find('\n', at + 1);
    const std::string split = "\nr 16 20\nr 17 1\nr 15 1\nr 16 " + std::to_string(run - 22);
    const replay::Verdict healed =
        play(parse(reseal(steady.substr(0, at) + split + steady.substr(end))));
    EXPECT_FALSE(healed.matched);
    EXPECT_NE(healed.reason.find("came back"), std::string::npos) << healed.parting();
    EXPECT_LE(healed.fromPass, editedPass) << healed.parting();
    EXPECT_GE(healed.pass, editedPass) << healed.parting();
    EXPECT_LE(healed.pass - healed.fromPass, replay::CHECK_EVERY) << healed.parting();
  }

  // The state changed for one pass from outside, then put back.
  const Replay replay = parse(text);
  resetGame();
  writeProfile("garbage the replay must replace\n");
  replay::ReplayProfile profile;
  std::string error;
  ASSERT_TRUE(profile.prepare(replay, profilePath_, error)) << error;
  replay::Replayer player(replay, profilePath_);
  OnePassChange hook(player, 3000);
  player.start(&hook);
  while (player.runPass()) {
  }
  replay::Verdict verdict = player.finish();
  platform::setSystem(machine_.get());
  EXPECT_FALSE(verdict.matched);
  EXPECT_NE(verdict.reason.find("came back"), std::string::npos) << verdict.reason;
  EXPECT_EQ(verdict.fromPass, 2001u) << verdict.parting();
  EXPECT_EQ(verdict.pass, 4000u) << verdict.parting();

  // A draw's wait that ended as it began, the next reading as before: the
  // longest wait of a host's draws (each draw reads the tick it draws from,
  // the wait's start and the wait's end).
  DrawsLine early = drawsLineAfter(text, afterFirstCheck);
  const std::uint64_t earlyPass = passOfLine(text, early.at);
  std::size_t wait = 0;
  for (std::size_t end = 3; end + 1 < early.deltas.size(); end += 3) {
    if (wait == 0 || early.deltas[end] > early.deltas[wait]) wait = end;
  }
  ASSERT_GT(early.deltas[wait], 20u) << "a draw that waits";
  early.deltas[wait + 1] += early.deltas[wait];
  early.deltas[wait] = 0;
  verdict = play(parse(reseal(withDeltas(text, early))));
  EXPECT_FALSE(verdict.matched);
  EXPECT_NE(verdict.reason.find("wait ends after 0 ms"), std::string::npos) << verdict.reason;
  EXPECT_EQ(verdict.pass, earlyPass) << verdict.parting();
  EXPECT_EQ(verdict.fromPass, earlyPass) << verdict.parting();
}

// Older files hold no wait's end and no chains: they still play, and a
// recorder between rewrites them, reading for reading, as today's.
TEST_F(ReplayTest, AnOlderFileRewritesIntoTodaysFormat) {
  const std::string today = recordPlay();
  const Replay replay = parse(today);
  resetGame();
  replay::ReplayProfile profile;
  std::string error;
  ASSERT_TRUE(profile.prepare(replay, profilePath_, error)) << error;
  replay::Replayer player(replay, profilePath_);
  replay::RecordingPlatform recorder(player);
  player.start(&recorder);
  while (player.runPass()) {
  }
  const replay::Verdict verdict = player.finish();
  const std::string again = recorder.finish(true);
  platform::setSystem(machine_.get());
  EXPECT_TRUE(verdict.matched) << verdict.parting();
  EXPECT_EQ(again, today) << "today's format comes out byte for byte";
}

// --- damaged files -------------------------------------------------------------

// A small sound replay: the title shown twice, a tap that starts a play, two
// frames, then the window closed and the quit taken.
std::string smallReplay(const std::string& body =
                            "n 2\np tap 5 5 : 1000 3\nr 16 2\np close\n"
                            "p quit 0\n") {
  return reseal("korvanix-replay 2\nprofile \"0\\n0\\n100\\n1\\n0\\n\"\n" + body +
                "end finished passes 7 dump 0000000000000000 profile none frame none "
                "text 0000000000000000\n");
}

struct DamageCase {
  const char* name;
  std::string text;
  std::size_t line;
  const char* message;
};

class DamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamageTest, IsRefusedWithItsLine) {
  const DamageCase& c = GetParam();
  Replay replay;
  ReplayError error;
  EXPECT_FALSE(replay::parseReplay(c.text, replay, error));
  EXPECT_EQ(error.line, c.line) << error.message;
  EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
}

std::string without(std::string text, std::size_t cut) {
  text.resize(text.size() - cut);
  return text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The end line as written, then a space before its newline.
std::string spaceBeforeTheLastNewline(std::string text) {
  text.insert(text.size() - 1, " ");
  return text;
}

// The small replay with its two frames in one h line instead of the r line.
std::string coded(const std::string& line, std::uint64_t frames = 2) {
  const std::string text =
      smallReplay("n 2\np tap 5 5 : 1000 3\n" + line + "\np close\np quit 0\n");
  return reseal(replaced(text, "passes 7", "passes " + std::to_string(5 + frames)));
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamageTest,
    ::testing::Values(
        DamageCase{"empty", "", 1, "cut short"},
        DamageCase{"junk",
                   "\x7f"
                   "ELF\x02\x01\x01\n\x00\x00garbage",
                   1, "not a replay"},
        DamageCase{"wrong_version", replaced(smallReplay(), "replay 2\n", "replay 5\n"), 1,
                   "version 5 of the format"},
        DamageCase{"no_profile_line", "korvanix-replay 1\nn 3\n", 2, "starting profile"},
        // Version 4 names the art, then maybe the play, before the profile.
        DamageCase{"no_art_line", replaced(smallReplay(), "replay 2\n", "replay 4\n"), 2,
                   "the art the frames were drawn with"},
        DamageCase{"art_zero", replaced(smallReplay(), "replay 2\n", "replay 4\nart 0\n"), 2,
                   "art N"},
        DamageCase{"art_not_a_number", replaced(smallReplay(), "replay 2\n", "replay 4\nart two\n"),
                   2, "art N"},
        DamageCase{
            "play_before_art",
            replaced(smallReplay(), "replay 2\n", "replay 4\nplay 0000000000000001 5\nart 2\n"), 2,
            "art N"},
        DamageCase{"play_id_short",
                   replaced(smallReplay(), "replay 2\n", "replay 4\nart 2\nplay 1 5\n"), 3,
                   "play ID SECONDS"},
        DamageCase{
            "play_id_zero",
            replaced(smallReplay(), "replay 2\n", "replay 4\nart 2\nplay 0000000000000000 5\n"), 3,
            "play ID SECONDS"},
        DamageCase{
            "play_without_time",
            replaced(smallReplay(), "replay 2\n", "replay 4\nart 2\nplay 0000000000000001\n"), 3,
            "play ID SECONDS"},
        DamageCase{"cut_after_the_art", "korvanix-replay 4\nart 2\n", 3, "cut short"},
        DamageCase{"cut_in_the_end_line", without(smallReplay(), 30), 8, "cut short"},
        DamageCase{"cut_before_the_end_line", smallReplay().substr(0, smallReplay().find("end ")),
                   8, "cut short"},
        DamageCase{"edited_line", replaced(smallReplay(), "r 16 2", "r 17 2"), 1,
                   "changed after the recording"},
        DamageCase{"tick_out_of_range",
                   smallReplay("n 2\np tap 5 5 : 4294967296 3\nr 16 2\n"
                               "p close\np quit 0\n"),
                   4, "0 to 4294967295"},
        DamageCase{"negative_tick",
                   smallReplay("n 2\np tap 5 5 : -1 3\nr 16 2\np close\n"
                               "p quit 0\n"),
                   4, "0 to 4294967295"},
        DamageCase{"tap_off_the_range",
                   smallReplay("n 2\np tap 65536 5 : 1 3\nr 16 2\n"
                               "p close\np quit 0\n"),
                   4, "0 to 65535"},
        DamageCase{"unknown_record", smallReplay("n 2\nzap 3\n"), 4, "not a record"},
        DamageCase{"unknown_message", smallReplay("n 2\np wave : 3\n"), 4, "not a message"},
        DamageCase{"bits_short",
                   smallReplay("n 2\np tap 5 5 : 1000 3\nb 16 1 7 A\np close\n"
                               "p quit 0\n"),
                   5, "digits do not match"},
        DamageCase{"bits_past_the_end",
                   smallReplay("n 2\np tap 5 5 : 1000 3\nb 16 1 2 B\n"
                               "p close\np quit 0\n"),
                   5, "past the last pass"},
        DamageCase{"bit_digit",
                   smallReplay("n 2\np tap 5 5 : 1000 3\nb 16 1 2 *\np close\n"
                               "p quit 0\n"),
                   5, "a digit outside"},
        DamageCase{"passes_miscounted",
                   smallReplay("n 3\np tap 5 5 : 1000 3\nr 16 2\n"
                               "p close\np quit 0\n"),
                   8, "counts 7 passes, the records 8"},
        DamageCase{"packed_too_wide",
                   smallReplay("n 2\np tap 5 5 : 1000 3\nb 16 7 2 AB\np close\np quit 0\n"), 5,
                   "width of 1 to 6"},
        DamageCase{"packed_past_the_range",
                   smallReplay("n 2\np tap 5 5 : 1000 3\nb 4294967295 1 2 A\np close\n"
                               "p quit 0\n"),
                   5, "keeps the tick difference in range"},
        DamageCase{"escape_missing",
                   smallReplay("n 2\np tap 5 5 : 1000 3\ne 16 2 2 8\np close\np quit 0\n"), 5,
                   "escaped tick difference is missing"},
        DamageCase{"escape_in_one_bit",
                   smallReplay("n 2\np tap 5 5 : 1000 3\ne 16 1 2 A\np close\np quit 0\n"), 5,
                   "width of"},
        DamageCase{"repeat_once",
                   smallReplay("n 2\np tap 5 5 : 1000 3\nb 16 1 12 A(1)\np close\np quit 0\n"), 5,
                   "a repeat D(K) that does not fit"},
        DamageCase{"repeat_first",
                   smallReplay("n 2\np tap 5 5 : 1000 3\nb 16 1 12 (2)\np close\np quit 0\n"), 5,
                   "a repeat D(K) that does not fit"},
        DamageCase{"repeat_too_long",
                   smallReplay("n 2\np tap 5 5 : 1000 3\nb 16 1 12 A(9999)\np close\n"
                               "p quit 0\n"),
                   5, "a repeat D(K) that does not fit"},
        DamageCase{"code_in_version_1", replaced(coded("h 2 16:BB Q"), "replay 2\n", "replay 1\n"),
                   5, "not a record"},
        DamageCase{"code_incomplete", coded("h 2 16:BC Q"), 5, "complete prefix code"},
        DamageCase{"code_overfull", coded("h 2 16:BBB Q"), 5, "complete prefix code"},
        DamageCase{"code_of_one", coded("h 2 16:AB A"), 5, "complete prefix code"},
        DamageCase{"code_length_past_30", coded("h 2 16:Bf Q"), 5, "from A (none) to e"},
        DamageCase{"code_length_not_a_digit", coded("h 2 16:B* Q"), 5, "from A (none) to e"},
        DamageCase{"code_low_too_large", coded("h 2 4294967296:BB Q"), 5, "LOW from 0"},
        DamageCase{"code_past_the_range", coded("h 2 4294967295:BB Q"), 5,
                   "past the largest tick difference"},
        DamageCase{"code_without_low", coded("h 2 :BB Q"), 5, "LOW from 0"},
        DamageCase{"code_missing", coded("h 2"), 5, "expected the code"},
        DamageCase{"same_code_first", coded("h 2 = Q"), 5, "no code on a line before"},
        DamageCase{"coded_digits_short", coded("h 12 16:BB Q", 12), 5, "digits end before"},
        DamageCase{"coded_digits_long", coded("h 2 16:BB QA"), 5, "do not match the count"},
        DamageCase{"coded_bits_past_the_end", coded("h 2 16:BB R"), 5, "past the last pass"},
        DamageCase{"coded_word_cut", coded("h 4 16:BCC f", 4), 5, "digits end before"},
        DamageCase{
            "tap_in_version_1",
            replaced(smallReplay("n 2\np tap 5 5 : 1000 3\nt 1 7 8\nr 16 2\np close\np quit 0\n"),
                     "replay 2\n", "replay 1\n"),
            5, "not a record"},
        DamageCase{"tap_before_a_pass_line", smallReplay("n 2\nt 0 7 8\np tap 5 5 : 1000 3\n"), 5,
                   "just before an r, b, e or h line"},
        DamageCase{"tap_before_idle_passes", smallReplay("t 0 7 8\nn 2\n"), 4,
                   "just before an r, b, e or h line"},
        DamageCase{"tap_before_a_check",
                   "korvanix-replay 2\nprofile none\nr 16 2\nt 0 7 8\ncheck 3 0000000000000000 "
                   "0000000000000000\n",
                   5, "just before an r, b, e or h line"},
        DamageCase{"tap_before_the_end",
                   replaced(smallReplay(), "p quit 0\n", "p quit 0\nt 0 7 8\n"), 9,
                   "just before an r, b, e or h line"},
        DamageCase{"tap_past_its_line",
                   smallReplay("n 2\np tap 5 5 : 1000 3\nt 2 7 8\nr 16 2\np close\np quit 0\n"), 6,
                   "past the end of the line"},
        DamageCase{"taps_out_of_order",
                   smallReplay("n 2\np tap 5 5 : 1000 3\nt 1 7 8\nt 1 9 9\nr 16 2\np close\n"
                               "p quit 0\n"),
                   6, "no later than"},
        DamageCase{"tap_off_the_screen_range",
                   smallReplay("n 2\np tap 5 5 : 1000 3\nt 1 70000 8\nr 16 2\np close\np quit 0\n"),
                   5, "expected t PASS X Y"},
        DamageCase{"huge_pass_count", smallReplay("n 4000000000\n"), 3, "expected n PASSES"},
        DamageCase{"too_many_passes", smallReplay(checkedBlocks("n 2000", 5001)), 3 + 2 * 5000,
                   "more passes than any play"},
        // Every version wrote a check every 2000 passes at least: a small
        // file cannot ask for hours of work.
        DamageCase{"unchecked_passes", smallReplay("n 1999\np tap 5 5 : 1000 3\np close\n"), 5,
                   "more than 2000 passes without a check"},
        DamageCase{"unchecked_title", smallReplay("n 9999999\n"), 3,
                   "more than 2000 passes without a check"},
        DamageCase{"unchecked_board", smallReplay("p tap 5 5 : 1000\nr 0 9999999\n"), 4,
                   "more than 2000 passes without a check"},
        DamageCase{"unchecked_end", smallReplay(checkedBlocks("n 2000", 1) + "n 2001\n"), 5,
                   "more than 2000 passes without a check"},
        DamageCase{"passes_past_the_limit", smallReplay("n 10000001\n"), 3, "expected n PASSES"},
        DamageCase{"digits_past_the_limit", smallReplay(checkedBlocks("b 0 6 2000 A(2000)", 5001)),
                   3 + 2 * 5000, "more packed digits than any play"},
        DamageCase{"check_for_another_pass",
                   "korvanix-replay 1\nprofile none\nn 2\ncheck 7 0000000000000000 "
                   "0000000000000000\n",
                   4, "another pass"},
        DamageCase{"after_the_end", smallReplay() + "n 1\n", 9, "more after the end line"},
        // One space between words, none at either end of a line, nothing
        // after the end line's newline.
        DamageCase{"space_after_the_end", smallReplay() + " ", 9, "more after the end line"},
        DamageCase{"space_ending_the_end_line", spaceBeforeTheLastNewline(smallReplay()), 8,
                   "the text digest last"},
        DamageCase{"space_ending_the_first_line",
                   replaced(smallReplay(), "replay 2\n", "replay 2 \n"), 1, "version"},
        DamageCase{"space_ending_the_profile_line",
                   replaced(smallReplay(), "0\\n\"\n", "0\\n\" \n"), 2, "starting profile"},
        DamageCase{"space_ending_an_idle_line", smallReplay("n 2 \n"), 3, "expected n PASSES"},
        DamageCase{"space_ending_an_empty_pass", smallReplay("n 1\np \n"), 4,
                   "one space between words"},
        DamageCase{"space_ending_a_message",
                   smallReplay("n 2\np tap 5 5 : 1000 3\nr 16 2\np close \np quit 0\n"), 6,
                   "expected : before"},
        DamageCase{"space_ending_the_ticks",
                   smallReplay("n 2\np tap 5 5 : 1000 3 \nr 16 2\np close\np quit 0\n"), 4,
                   "0 to 4294967295"},
        DamageCase{"two_spaces",
                   smallReplay("n 2\np tap 5 5 : 1000 3\nr 16  2\np close\np quit 0\n"), 5,
                   "a count of passes"},
        DamageCase{"space_opening_a_line", smallReplay(" n 2\n"), 3, "not a record"},
        DamageCase{"windows_line_ends", replaced(smallReplay(), "n 2\n", "n 2\r\n"), 3,
                   "expected n PASSES"},
        DamageCase{"bad_quoting", "korvanix-replay 1\nprofile \"0\\q\"\n", 2, "starting profile"},
        DamageCase{"unclosed_quote", "korvanix-replay 1\nprofile \"0\n", 2, "starting profile"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplayFile, TheSmallReplayItselfIsSound) {
  Replay replay;
  ReplayError error;
  ASSERT_TRUE(replay::parseReplay(smallReplay(), replay, error)) << error.line << error.message;
  EXPECT_EQ(replay.ending.passes, 7u);
  EXPECT_EQ(replay.ticks, 4u);
  EXPECT_EQ(replay.messages, 3u);
  EXPECT_EQ(replay.profile, "0\n0\n100\n1\n0\n");
}

// Passes that read alike are kept as one record, whatever lines wrote them:
// a file of short lines costs memory by its records, not by its lines.
TEST(ReplayFile, PassesThatReadAlikeFoldIntoOneRecord) {
  struct Case {
    const char* body;
    std::size_t records;
  };
  const Case cases[] = {
      {"n 1\nn 1\np\np\nn 3\n", 1},        // idle passes, as n or as empty p lines
      {"r 16 1\np : 16\nr 16 3\n", 1},     // one-tick passes of one difference
      {"r 16 1\nr 17 1\nr 16 1\n", 3},     // differences that change
      {"n 1\np : 16\np tap 1 2\np\n", 4},  // a message keeps its pass apart
      {"p : 1 2\np : 1 2\n", 2},           // several ticks do too
  };
  for (const Case& c : cases) {
    std::string body = c.body;
    std::uint64_t passes = 0;
    for (std::size_t at = 0; at < body.size(); at = body.find('\n', at) + 1) {
      const std::string line = body.substr(at, body.find('\n', at) - at);
      passes += line[0] == 'p' ? 1 : std::stoull(line.substr(line.rfind(' ') + 1));
    }
    const std::string text =
        reseal("korvanix-replay 2\nprofile none\n" + body + "end unfinished passes " +
               std::to_string(passes) + " dump 0000000000000000 profile none frame none " +
               "text 0000000000000000\n");
    Replay replay;
    ReplayError error;
    ASSERT_TRUE(replay::parseReplay(text, replay, error)) << c.body << error.message;
    EXPECT_EQ(replay.records.size(), c.records) << c.body;
    std::uint64_t counted = 0;
    for (const replay::Record& record : replay.records) {
      counted += record.kind == replay::RecordKind::Pass ? 1 : record.count;
    }
    EXPECT_EQ(counted, passes) << c.body;
  }
}

TEST(ReplayFile, ARepeatedDigitStandsForItsCopies) {
  Replay replay;
  ReplayError error;
  // Eighteen passes of one bit, all 1: three digits _, written _(3).
  const std::string folded =
      smallReplay("n 2\np tap 5 5 : 1000 3\nb 16 1 18 _(3)\np close\np quit 0\n");
  ASSERT_FALSE(replay::parseReplay(folded, replay, error));  // 18 passes: the count is off
  EXPECT_NE(error.message.find("counts 7 passes, the records 23"), std::string::npos)
      << error.message;
  const std::string fitting =
      reseal(replaced(folded, "end finished passes 7", "end finished passes 23"));
  ASSERT_TRUE(replay::parseReplay(fitting, replay, error)) << error.line << error.message;
  EXPECT_EQ(replay.ticks, 20u);
  EXPECT_EQ(replay.packed(replay.records[2], 17), 1u);
}

// Words go to the shorter lengths first, and within a length to the smaller
// differences; "=" takes the code of the h line before again.
TEST(ReplayFile, PrefixCodesAreCanonicalAndCanBeTakenAgain) {
  // 17 is 0, 16 is 10, 18 is 11: the passes 16 17 18 are 10 0 11, then a 0
  // to fill the digit: 100110, m. Again: 18 16 17 is 11 10 0, 111000, 4.
  // Then a code of 3 and 6 only: 6 3 is 1 0, 100000, g.
  const std::string text = coded("h 3 16:CBC m\nh 3 = 4\nh 2 3:BAAB g", 8);
  Replay replay;
  ReplayError error;
  ASSERT_TRUE(replay::parseReplay(text, replay, error)) << error.line << error.message;
  ASSERT_EQ(replay.codes.size(), 2u);
  std::vector<std::uint32_t> decoded;
  for (const replay::Record& record : replay.records) {
    if (record.kind != replay::RecordKind::Coded) continue;
    const replay::PrefixCode code = replay.code(record.data);
    std::size_t at = record.cursor;
    for (std::uint32_t i = 0; i < record.count; ++i) {
      std::uint32_t value = 0;
      ASSERT_TRUE(replay.decode(code, at, replay.digits.size() * 6, value));
      decoded.push_back(value);
    }
  }
  EXPECT_EQ(decoded, (std::vector<std::uint32_t>{16, 17, 18, 18, 16, 17, 6, 3}));
  EXPECT_EQ(replay.ticks, 10u);
}

// t K X Y: the K-th pass of the next line takes a tap, counted from 0.
TEST(ReplayFile, ATapLineTapsAPassOfTheLineAfterIt) {
  const std::string text =
      smallReplay("n 2\np tap 5 5 : 1000 3\nt 0 7 8\nt 1 9 10\nr 16 2\np close\np quit 0\n");
  Replay replay;
  ReplayError error;
  ASSERT_TRUE(replay::parseReplay(text, replay, error)) << error.line << error.message;
  ASSERT_EQ(replay.runMessages.size(), 2u);
  EXPECT_EQ(replay.runMessages[0].pass, 4u);
  EXPECT_EQ(replay.runMessages[0].message().lParam, platform::packPosition(7, 8));
  EXPECT_EQ(replay.runMessages[1].pass, 5u);
  EXPECT_EQ(replay.runMessages[1].message().lParam, platform::packPosition(9, 10));
  EXPECT_EQ(replay.messages, 5u);
  EXPECT_EQ(replay.ending.passes, 7u);
}

TEST(ReplayFile, QuotedTextComesBackByteForByte) {
  std::string every;
  for (int byte = 0; byte < 256; ++byte) every += static_cast<char>(byte);
  std::string text = "korvanix-replay 1\nprofile ";
  replay::appendQuoted(text, every);
  text += "\nn 1\nend unfinished passes 1 dump 0000000000000000 profile none frame none text ";
  replay::appendHex(text, replay::fnv1a(text.substr(0, text.find("end "))));
  text += '\n';
  Replay replay;
  ReplayError error;
  ASSERT_TRUE(replay::parseReplay(text, replay, error)) << error.line << error.message;
  EXPECT_EQ(replay.profile, every);
  EXPECT_FALSE(replay.ending.hasProfile);
}

// --- where a replay lays its profile down ---------------------------------------------

class ReplayProfilePathTest : public ::testing::TestWithParam<testing::PathKind> {};

// A run that started with no profile removes nothing: only a path where
// nothing is will do, and anything else is refused by name.
TEST_P(ReplayProfilePathTest, NoProfileRemovesNothing) {
  const testing::PathKind& kind = GetParam();
  testing::TemporaryFolder folder;
  const std::string path = kind.make(folder.path());
  if (path.empty()) GTEST_SKIP() << "cannot make a " << kind.name << " here";
  const testing::Tree before = testing::treeOf(folder.path());
  Replay none;
  replay::ReplayProfile profile;
  std::string error;
  EXPECT_EQ(profile.prepare(none, path, error), kind.nothingThere) << error;
  EXPECT_EQ(testing::treeOf(folder.path()), before);
  if (!kind.nothingThere) {
    EXPECT_NE(error.find(path + ": something is there already"), std::string::npos) << error;
  }
}

// A starting profile goes down as a save writes one, by the same table.
TEST_P(ReplayProfilePathTest, AStartingProfileGoesWhereASaveMayWrite) {
  Replay withText;
  withText.hasProfile = true;
  withText.profile = "8\n8\n8\n8\n8\n";
  testing::expectSaveFollowsTheTable(GetParam(), withText.profile,
                                     [&](const std::string& path, std::string& error) {
                                       replay::ReplayProfile profile;
                                       return profile.prepare(withText, path, error);
                                     });
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReplayProfilePathTest, ::testing::ValuesIn(testing::pathKinds()),
                         testing::pathKindName);

// Without a path, a folder of its own: nothing there to begin with, and
// gone afterwards.
TEST(ReplayProfileTest, WithoutAPathAFolderOfItsOwnIsUsedAndRemoved) {
  for (const bool hasProfile : {false, true}) {
    Replay recording;
    recording.hasProfile = hasProfile;
    recording.profile = "1\n2\n3\n4\n5\n";
    std::string folder;
    {
      replay::ReplayProfile profile;
      std::string error;
      ASSERT_TRUE(profile.prepare(recording, {}, error)) << error;
      folder = std::filesystem::path(profile.path()).parent_path().string();
      EXPECT_EQ(std::filesystem::exists(profile.path()), hasProfile);
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
  }
}

}  // namespace
}  // namespace korvanix
