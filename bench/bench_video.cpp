// What sharing a play as a video costs: the recorded hour exported to WebM
// at twice the screen's size (the share of the play's length the export
// takes; at most a quarter is the aim), and the size of a 20 s clip (under
// 1 MB is the aim). Reported, not enforced: the machine may be busy.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backends/headless/video_export.hpp"

namespace {

namespace headless = korvanix::headless;

const std::string REPLAYS = std::string(KORVANIX_SOURCE_DIR) + "/tests/replays/";
// The recorded hour's length, and the clip's span in the won play.
constexpr double HOUR_SECONDS = 3611.834;
constexpr double CLIP_SECONDS = 20.0;

std::string folder() {
  static std::string made = [] {
    std::string pattern = "/tmp/korvanix-bench-video.XXXXXX";
    const char* dir = ::mkdtemp(pattern.data());
    return dir != nullptr ? std::string(dir) : std::string(".");
  }();
  return made;
}

long long fileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

void exportOnce(benchmark::State& state, const headless::VideoRequest& request, double seconds) {
  double shareOfLength = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (headless::exportVideo(request) != 0) {
      state.SkipWithError("the export failed");
      return;
    }
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    shareOfLength = took / seconds;
  }
  const long long bytes = fileSize(request.outPath);
  state.counters["share_of_length"] = shareOfLength;
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["kbit_per_s"] = static_cast<double>(bytes) * 8 / seconds / 1000;
  ::unlink(request.outPath.c_str());
}

void BM_VideoHourAt2x(benchmark::State& state) {
  headless::VideoRequest request;
  request.replayPath = REPLAYS + "hour.replay";
  request.outPath = folder() + "/hour.webm";
  exportOnce(state, request, HOUR_SECONDS);
}
BENCHMARK(BM_VideoHourAt2x)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_VideoClip20s(benchmark::State& state) {
  headless::VideoRequest request;
  request.replayPath = REPLAYS + "win.replay";
  request.outPath = folder() + "/clip.webm";
  request.from = "30";
  request.to = "50";
  exportOnce(state, request, CLIP_SECONDS);
}
BENCHMARK(BM_VideoClip20s)->Iterations(3)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ::rmdir(folder().c_str());
  return 0;
}
