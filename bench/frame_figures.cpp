// The busy board's frame against the floor of two full-frame copies, timed
// by the steady clock alone: the same figure korvanix_bench gives, for a
// build that has no benchmark library (korvanix.exe's, run under Wine).
//
//   korvanix_frame_figures [REPETITIONS]
//
// Prints one line a figure: the median nanoseconds of a floor and of a
// busy frame over REPETITIONS (7) rounds, and their ratio.
#include <algorithm>
#include <chrono>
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
#include "game/game_record.hpp"
#include "res/layout.hpp"

namespace {

namespace app = korvanix::app;
namespace bench = korvanix::bench;
namespace game = korvanix::game;
namespace res = korvanix::res;
using Clock = std::chrono::steady_clock;

// Keeps the compiler from dropping or merging the copies it cannot see used.
inline void clobber(const void* p) {
  asm volatile("" : : "g"(p) : "memory");
}

// Nanoseconds one call of `body` takes, over a round of about 0.2 s.
template <typename Body>
double timeOne(Body body) {
  std::uint64_t iterations = 1000;
  for (;;) {
    const Clock::time_point start = Clock::now();
    for (std::uint64_t i = 0; i < iterations; ++i) body();
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    if (ns > 2e8 || iterations > (1ull << 40)) return ns / static_cast<double>(iterations);
    iterations *= ns < 2e6 ? 100 : 2;
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  // A profile of our own, so no player's standing is read or written.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("korvanix-frame-figures-" + std::to_string(Clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(folder);
  auto machine =
      std::make_unique<korvanix::headless::HeadlessPlatform>((folder / "korvanixqd.sav").string());
  korvanix::platform::setSystem(machine.get());
  app::staticInit(machine->defaultProfilePath());
  app::appStartup();
  bench::buildBusyBoard();

  std::vector<std::uint16_t> page(res::SCREEN_PIXELS, 0x1234);
  std::vector<std::uint16_t> back(res::SCREEN_PIXELS);
  std::vector<std::uint16_t> screen(res::SCREEN_PIXELS);
  game::GameRecord& r = app::record();
  bool busy = true;
  std::vector<double> floors;
  std::vector<double> frames;
  for (int i = 0; i < repetitions; ++i) {
    floors.push_back(timeOne([&] {
      std::memcpy(back.data(), page.data(), bench::FRAME_BYTES);
      clobber(back.data());
      std::memcpy(screen.data(), back.data(), bench::FRAME_BYTES);
      clobber(screen.data());
    }));
    frames.push_back(timeOne([&] {
      bench::busyBoard.restore(r);
      const std::int32_t result = r.update(bench::FRAME_MS);
      r.render();
      busy = busy && result == game::RESULT_GO_ON && r.activeHostCount == game::SLOT_COUNT;
      clobber(&result);
    }));
  }
  korvanix::platform::setSystem(nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  if (!busy) {
    std::fputs("korvanix_frame_figures: the busy board did not stay busy\n", stderr);
    return 1;
  }
  const double floor = median(floors);
  const double frame = median(frames);
  std::printf("floor (two whole-frame copies)  %10.1f ns\n", floor);
  std::printf("busy board frame                %10.1f ns\n", frame);
  std::printf("busy board frame / floor        %10.2f x\n", frame / floor);
  return 0;
}
