// What one frame costs, set against the floor of a frame on a backend that
// copies its frame out: the page copied into the back buffer and the back
// buffer copied out, both whole. Everything runs on the headless machine,
// whose present keeps a pointer and copies nothing, so a frame here pays the
// first copy and its drawing, not the second copy.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "backends/headless/headless_platform.hpp"
#include "bench/busy_board.hpp"
#include "game/format_line.hpp"
#include "game/game_record.hpp"
#include "gfx/surface.hpp"
#include "platform/tap_latch.hpp"
#include "res/layout.hpp"

namespace {

using korvanix::game::GameRecord;
using korvanix::game::Host;
using korvanix::game::play;
using korvanix::game::PlayState;
using korvanix::game::SLOT_COUNT;
namespace app = korvanix::app;
namespace game = korvanix::game;
namespace gfx = korvanix::gfx;
namespace platform = korvanix::platform;
namespace res = korvanix::res;
using korvanix::bench::buildBusyBoard;
using korvanix::bench::busyBoard;
using korvanix::bench::FRAME_BYTES;
using korvanix::bench::FRAME_MS;

// --- the floor ---------------------------------------------------------------

void BM_Floor_TwoFrameCopies(benchmark::State& state) {
  std::vector<std::uint16_t> page(res::SCREEN_PIXELS, 0x1234);
  std::vector<std::uint16_t> back(res::SCREEN_PIXELS);
  std::vector<std::uint16_t> screen(res::SCREEN_PIXELS);
  for (auto _ : state) {
    std::memcpy(back.data(), page.data(), FRAME_BYTES);
    benchmark::DoNotOptimize(back.data());
    benchmark::ClobberMemory();
    std::memcpy(screen.data(), back.data(), FRAME_BYTES);
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * FRAME_BYTES);
}
BENCHMARK(BM_Floor_TwoFrameCopies);

// --- whole frames --------------------------------------------------------------

// update + render + present, as the frame loop runs a play frame.
void BM_Frame_BusyBoard(benchmark::State& state) {
  GameRecord& r = app::record();
  for (auto _ : state) {
    busyBoard.restore(r);
    const std::int32_t result = r.update(FRAME_MS);
    r.render();
    benchmark::DoNotOptimize(result);
    if (result != game::RESULT_GO_ON || r.activeHostCount != SLOT_COUNT ||
        play.commandState != game::COMMAND_HACKING) {
      state.SkipWithError("the busy board did not stay busy");
      break;
    }
  }
}
BENCHMARK(BM_Frame_BusyBoard);

// The drawing alone, with every text line at its full 127 characters.
void BM_Frame_BusyBoardRenderOnly(benchmark::State& state) {
  GameRecord& r = app::record();
  busyBoard.restore(r);
  for (auto _ : state) {
    r.render();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Frame_BusyBoardRenderOnly);

void BM_Frame_Title(benchmark::State& state) {
  platform::tapLatch = platform::TapLatch{};
  for (auto _ : state) {
    const std::int32_t choice = app::titlePage();
    benchmark::DoNotOptimize(choice);
  }
}
BENCHMARK(BM_Frame_Title);

void BM_Frame_HelpPage(benchmark::State& state) {
  GameRecord& r = app::record();
  busyBoard.restore(r);
  play.helpShown = 1;
  for (auto _ : state) {
    r.render();
    benchmark::ClobberMemory();
  }
  play.helpShown = 0;
}
BENCHMARK(BM_Frame_HelpPage);

// --- the surface primitives --------------------------------------------------------

void BM_Surface_PageCopy(benchmark::State& state) {
  for (auto _ : state) {
    gfx::loadPage(res::PAGE_BOARD);
    gfx::drawPage();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * FRAME_BYTES);
}
BENCHMARK(BM_Surface_PageCopy);

// The longest line a board draws: from a host at the map's left edge home.
void BM_Surface_Line(benchmark::State& state) {
  for (auto _ : state) {
    gfx::drawLine(5, 35, 200, 90, gfx::COLOR_GREEN);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Surface_Line);

// A host marker.
void BM_Surface_Rect(benchmark::State& state) {
  for (auto _ : state) {
    gfx::drawRect(72, 88, 82, 98, gfx::COLOR_ORANGE);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Surface_Rect);

// A console line that fills the width of the screen: 40 characters.
void BM_Surface_Text40(benchmark::State& state) {
  const char* line = "cracking [64] #### 12.34.56 Good credit";  // 39 + the '>'
  for (auto _ : state) {
    gfx::drawText(1, 182, ">%s", line);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Surface_Text40);

// --- the rules -------------------------------------------------------------------

void BM_Rules_BusyUpdate(benchmark::State& state) {
  GameRecord& r = app::record();
  for (auto _ : state) {
    busyBoard.restore(r);
    const std::int32_t result = r.update(FRAME_MS);
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
    if (result != game::RESULT_GO_ON || r.activeHostCount != SLOT_COUNT) {
      state.SkipWithError("the busy board did not stay busy");
      break;
    }
  }
}
BENCHMARK(BM_Rules_BusyUpdate);

}  // namespace

int main(int argc, char** argv) {
  // A profile of our own, so no player's standing is read or written.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("korvanix-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  auto platformMachine =
      std::make_unique<korvanix::headless::HeadlessPlatform>((folder / "korvanixqd.sav").string());
  platform::setSystem(platformMachine.get());
  app::staticInit(platformMachine->defaultProfilePath());
  app::appStartup();
  buildBusyBoard();

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  platform::setSystem(nullptr);
  std::filesystem::remove_all(folder);
  return 0;
}
