// What recording costs a pass, and what replaying an hour of play costs.
// The clock jitters as a real one does (tests/support/jittery_machine.hpp);
// the passes are whole passes of the frame loop on the playing board.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "app/pass_digest.hpp"
#include "app/state_dump.hpp"
#include "backends/headless/headless_platform.hpp"
#include "backends/shared/kept_play.hpp"
#include "bench/kept_hour.hpp"
#include "game/game_record.hpp"
#include "platform/profile_file.hpp"
#include "platform/tap_latch.hpp"
#include "replay/recorder.hpp"
#include "replay/replay_file.hpp"
#include "replay/replay_profile.hpp"
#include "replay/replay_session.hpp"
#include "replay/replayer.hpp"
#include "replay/resume.hpp"
#include "tests/support/jittery_machine.hpp"

namespace {

namespace app = korvanix::app;
namespace game = korvanix::game;
namespace platform = korvanix::platform;
namespace replay = korvanix::replay;
using korvanix::headless::HeadlessPlatform;
using korvanix::testing::JitteryMachine;

// An hour at 60 frames a second.
constexpr int HOUR_PASSES = 216000;
// Money for an hour of drain, so every pass is a board.
constexpr const char* RICH_PROFILE = "0\n0\n1000\n1\n0\n";

std::string profilePath;

// Before the recorder is built: it reads the profile the game starts from.
void richProfile() {
  std::string error;
  platform::replaceProfileText(profilePath, RICH_PROFILE, error);
}

void freshGame(platform::Platform& machine) {
  app::freshProcess();
  platform::setSystem(&machine);
  app::staticInit(profilePath);
  app::appStartup();
}

void startPlay(HeadlessPlatform& screen, JitteryMachine& clock) {
  screen.postMessage({platform::MessageKind::StylusDown, 0, platform::packPosition(120, 100)});
  clock.frame();
  app::framePass();
}

void BM_Pass_Board(benchmark::State& state) {
  richProfile();
  HeadlessPlatform screen(profilePath);
  JitteryMachine clock(screen);
  freshGame(clock);
  startPlay(screen, clock);
  for (auto _ : state) {
    clock.frame();
    app::framePass();
  }
  platform::setSystem(nullptr);
}
BENCHMARK(BM_Pass_Board);

// The same passes with the recorder between the game and the machine; the
// replay's text grows as it would in a long play.
void BM_Pass_BoardRecorded(benchmark::State& state) {
  richProfile();
  HeadlessPlatform screen(profilePath);
  JitteryMachine clock(screen);
  replay::RecordingPlatform recorder(clock);
  freshGame(recorder);
  startPlay(screen, clock);
  for (auto _ : state) {
    clock.frame();
    app::framePass();
  }
  state.counters["replayBytesPerPass"] =
      static_cast<double>(recorder.finish(false).size()) / static_cast<double>(app::app.passes);
  platform::setSystem(nullptr);
}
BENCHMARK(BM_Pass_BoardRecorded);

// An hour recorded once (not timed), then replayed whole in every iteration.
std::string hourReplay() {
  richProfile();
  HeadlessPlatform screen(profilePath);
  JitteryMachine clock(screen);
  replay::RecordingPlatform recorder(clock);
  freshGame(recorder);
  startPlay(screen, clock);
  for (int i = 1; i < HOUR_PASSES; ++i) {
    clock.frame();
    app::framePass();
  }
  app::appShutdown();
  std::string text = recorder.finish(false);
  platform::setSystem(nullptr);
  if (const char* keep = std::getenv("KORVANIX_HOUR_REPLAY")) {
    std::string error;
    platform::replaceProfileText(keep, text, error);
  }
  return text;
}

// One whole replay, as `korvanix --headless --replay` runs it: only the
// end is drawn. Whether it ended as recorded; `end` gets the digests of the
// state and the frame it ended with.
bool replayWhole(const replay::Replay& recording, replay::Ending* end = nullptr) {
  replay::ReplayProfile profile;
  std::string failure;
  profile.prepare(recording, {}, failure);
  app::freshProcess();
  replay::Replayer player(recording, profile.path());
  player.drawOnlyTheEnd();
  player.start();
  while (player.runPass()) {
  }
  const bool matched = player.finish().matched;
  if (end != nullptr) {
    end->dumpDigest = replay::fnv1a(app::stateDump(player.lastTick(), player.soundPlaying()));
    end->frameDigest = player.lastFrame() != nullptr ? replay::frameDigest(player.lastFrame()) : 0;
  }
  return matched;
}

// The process's peak resident memory so far, in MB: an upper bound for the
// benchmark that reports it.
double peakMegabytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A replay of `body` (its passes given), its end line sealed with `end`.
std::string sealedReplay(const std::string& body, std::uint64_t passes, const replay::Ending& end) {
  std::string text = "korvanix-replay 2\nprofile none\n" + body;
  std::string line = "end unfinished passes " + std::to_string(passes) + " dump ";
  replay::appendHex(line, end.dumpDigest);
  line += " profile none frame ";
  replay::appendHex(line, end.frameDigest);
  line += " text ";
  replay::appendHex(line, replay::fnv1a(text));
  return text + line + "\n";
}

// A file of some 150 bytes that claims the most passes a replay may hold,
// all on the title with no check between: the reader refuses it from its
// first line, before any pass is run (the same ten million passes with
// their checks, some 270 KB, are in bench/replay_files.py's table).
void BM_RefuseTheTitleFile(benchmark::State& state) {
  const std::uint64_t passes = replay::MAX_PASSES;
  const std::string body = "n " + std::to_string(passes) + "\n";
  replay::Ending end;
  const std::string text = sealedReplay(body, passes, end);
  replay::ReplayError error;
  bool refused = true;
  for (auto _ : state) {
    replay::Replay recording;
    refused = !replay::parseReplay(text, recording, error) && refused;
  }
  if (!refused) state.SkipWithError("the title file was taken in");
  state.SetLabel(error.message.substr(0, 40));
  state.counters["replayBytes"] = static_cast<double>(text.size());
  state.counters["peakMB"] = peakMegabytes();
}
BENCHMARK(BM_RefuseTheTitleFile)->Unit(benchmark::kMicrosecond);

// A file at the size limit of one short line again and again, read from
// disk as the program reads it: refused by a limit or read whole, in a few
// times its size. 0: empty p lines, 1: n 1 lines, 2: one-tick lines whose
// difference changes every line (nothing folds, every line is read).
void BM_ReadA64MiBFlood(benchmark::State& state) {
  const char* const lines[] = {"p\n", "n 1\n", "r 16 1\nr 17 1\n"};
  const std::string line = lines[state.range(0)];
  const std::string head = "korvanix-replay 2\nprofile none\n";
  const std::string tail =
      "end unfinished passes 1 dump 0000000000000000 profile none frame none text "
      "0000000000000000\n";
  const std::size_t times = (replay::MAX_FILE_BYTES - head.size() - tail.size()) / line.size();
  const std::string path = profilePath + ".flood.replay";
  {
    std::ofstream file(path, std::ios::binary);
    file << head;
    for (std::size_t i = 0; i < times; ++i) file << line;
    file << tail;
  }
  std::size_t records = 0;
  std::string refusal;
  for (auto _ : state) {
    replay::Replay recording;
    replay::ReplayError error;
    if (replay::loadReplay(path, recording, error) == replay::LoadResult::Loaded) {
      state.SkipWithError("a flood was taken for a replay");
    }
    records = recording.records.size();
    refusal = error.message;
  }
  std::filesystem::remove(path);
  state.SetLabel(refusal.substr(0, 40));
  state.counters["records"] = static_cast<double>(records);
  state.counters["peakMB"] = peakMegabytes();
}
BENCHMARK(BM_ReadA64MiBFlood)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2);

// The hour of real play recorded in the window (a test fixture); false,
// with the benchmark marked skipped, when it cannot be read.
bool loadTheRecordedHour(benchmark::State& state, replay::Replay& hour) {
  replay::ReplayError error;
  const std::string path = KORVANIX_SOURCE_DIR "/tests/replays/hour.replay";
  if (replay::loadReplay(path, hour, error) == replay::LoadResult::Loaded) return true;
  state.SkipWithError((path + ": " + error.message).c_str());
  return false;
}

void BM_ReplayAnHour(benchmark::State& state) {
  const std::string text = hourReplay();
  replay::Replay recording;
  replay::ReplayError error;
  if (!replay::parseReplay(text, recording, error)) {
    state.SkipWithError(error.message.c_str());
    return;
  }
  bool matched = true;
  for (auto _ : state) matched = replayWhole(recording) && matched;
  if (!matched) state.SkipWithError("the hour did not replay to its end");
  state.counters["replayBytes"] = static_cast<double>(text.size());
  state.counters["passes"] = static_cast<double>(recording.ending.passes);
}
BENCHMARK(BM_ReplayAnHour)->Unit(benchmark::kMillisecond)->Iterations(3);

// The hour of real play recorded in the window, one of the test fixtures.
void BM_ReplayTheRecordedHour(benchmark::State& state) {
  replay::Replay recording;
  if (!loadTheRecordedHour(state, recording)) return;
  bool matched = true;
  for (auto _ : state) matched = replayWhole(recording) && matched;
  if (!matched) state.SkipWithError("the recorded hour did not replay to its end");
  state.counters["passes"] = static_cast<double>(recording.ending.passes);
  state.counters["messages"] = static_cast<double>(recording.messages);
}
BENCHMARK(BM_ReplayTheRecordedHour)->Unit(benchmark::kMillisecond)->Iterations(3);

// Starting the program with the recorded hour's play kept: reading and
// checking the file, replaying the hour unseen, the board handed over.
void BM_ResumeTheRecordedHour(benchmark::State& state) {
  replay::Replay hour;
  if (!loadTheRecordedHour(state, hour)) return;
  std::string kept;
  replay::Replay parsed;
  replay::ReplayError error;
  if (!korvanix::bench::keptHour(hour, kept) || !replay::parseReplay(kept, parsed, error)) {
    state.SkipWithError("the recorded hour gave no kept play");
    return;
  }
  std::string failure;
  const std::string keptPath = profilePath + ".kept.replay";
  platform::replaceProfileText(profilePath, parsed.ending.profile, failure);
  platform::replaceProfileText(keptPath, kept, failure);
  bool resumed = true;
  for (auto _ : state) {
    HeadlessPlatform screen(profilePath);
    replay::RecordedRun run(screen);
    korvanix::shared::KeptPlay keeper(keptPath, run);
    std::string refused;
    resumed = keeper.startRun(profilePath, refused) && resumed;
    platform::setSystem(nullptr);
  }
  if (!resumed) state.SkipWithError("the recorded hour's kept play was not resumed");
  state.counters["keptBytes"] = static_cast<double>(kept.size());
  state.counters["passes"] = static_cast<double>(parsed.ending.passes);
}
BENCHMARK(BM_ResumeTheRecordedHour)->Unit(benchmark::kMillisecond)->Iterations(3);

// What keeping the play costs the window every 30 s, an hour into a run:
// the recording so far, written whole and flushed to the disk.
void BM_KeepAnHourIntoARun(benchmark::State& state) {
  replay::Replay hour;
  if (!loadTheRecordedHour(state, hour)) return;
  replay::ReplayProfile profile;
  std::string failure;
  profile.prepare(hour, {}, failure);
  app::freshProcess();
  replay::Replayer player(hour, profile.path());
  replay::RecordingPlatform recorder(player);
  player.drawOnlyTheEnd();
  player.start(&recorder);
  while (app::app.passes + 200 < hour.ending.passes && player.runPass()) {
  }
  const std::string keptPath = profilePath + ".keep.replay";
  bool kept = true;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = recorder.snapshot();
    bytes = text.size();
    kept = platform::replaceProfileText(keptPath, text, failure) && kept;
  }
  player.finish();
  if (!kept) state.SkipWithError(failure.c_str());
  state.counters["keptBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_KeepAnHourIntoARun)->Unit(benchmark::kMillisecond);

// The state digest a replay chains over every pass, on a board with hosts.
void BM_PassDigest(benchmark::State& state) {
  HeadlessPlatform screen(profilePath);
  JitteryMachine clock(screen);
  richProfile();
  freshGame(clock);
  startPlay(screen, clock);
  for (int i = 0; i < 4000; ++i) {
    clock.frame();
    app::framePass();
  }
  std::uint64_t hash = replay::FNV_OFFSET;
  for (auto _ : state) {
    hash = app::passDigest(hash, 1234, true);
    benchmark::DoNotOptimize(hash);
  }
  app::appShutdown();
  platform::setSystem(nullptr);
  state.counters["hostsActive"] = app::record().activeHostCount;
}
BENCHMARK(BM_PassDigest);

// Opening the recorded hour to watch: the run-through that finds the
// timeline, the events and the snapshots.
void BM_OpenTheRecordedHourToWatch(benchmark::State& state) {
  replay::Replay hour;
  if (!loadTheRecordedHour(state, hour)) return;
  std::size_t events = 0;
  for (auto _ : state) {
    replay::ReplayProfile profile;
    std::string failure;
    profile.prepare(hour, {}, failure);
    app::freshProcess();
    replay::ReplaySession session(hour, profile.path());
    if (!session.start(failure)) state.SkipWithError(failure.c_str());
    events = session.events().size();
    platform::setSystem(nullptr);
  }
  state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_OpenTheRecordedHourToWatch)->Unit(benchmark::kMillisecond)->Iterations(3);

// A seek anywhere in the recorded hour, back and forth across it, each
// landing as far past a snapshot as a seek can (the worst case), its frame
// drawn. `worstMs` is the slowest single seek, in processor time.
void BM_SeekInTheRecordedHour(benchmark::State& state) {
  replay::Replay hour;
  if (!loadTheRecordedHour(state, hour)) return;
  replay::ReplayProfile profile;
  std::string failure;
  profile.prepare(hour, {}, failure);
  app::freshProcess();
  replay::ReplaySession session(hour, profile.path());
  if (!session.start(failure)) {
    state.SkipWithError(failure.c_str());
    return;
  }
  const std::uint64_t snapshots = session.lastPass() / replay::SNAPSHOT_EVERY;
  std::uint64_t step = 0;
  double worstMs = 0;
  for (auto _ : state) {
    // Far ends in turn, so every seek goes back to a snapshot.
    const std::uint64_t k =
        step % 2 == 0 ? snapshots - 1 - (step / 2) % snapshots : (step / 2) % snapshots;
    ++step;
    // Processor time: a machine shared with builds stretches the wall clock.
    timespec from{};
    timespec to{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &from);
    session.seekToPass(k * replay::SNAPSHOT_EVERY + replay::SNAPSHOT_EVERY + 1);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &to);
    worstMs =
        std::max(worstMs, (to.tv_sec - from.tv_sec) * 1e3 + (to.tv_nsec - from.tv_nsec) / 1e6);
  }
  platform::setSystem(nullptr);
  state.counters["worstMs"] = worstMs;
  state.counters["snapshots"] = static_cast<double>(snapshots + 1);
}
BENCHMARK(BM_SeekInTheRecordedHour)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A profile of our own, so no player's standing is read or written.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("korvanix-bench-replay-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  profilePath = (folder / "korvanixqd.sav").string();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);
  return 0;
}
