// A kept play on any bytes, as the next start finds it beside a standing:
// brought back, or set aside with one line and the title started; never a
// crash, a hang, or a standing touched.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/app.hpp"
#include "backends/headless/headless_platform.hpp"
#include "backends/shared/kept_play.hpp"
#include "platform/log.hpp"
#include "platform/platform.hpp"
#include "replay/replay_file.hpp"
#include "replay/resume.hpp"

namespace {

std::string folder() {
  static const std::string made = [] {
    char pattern[] = "/tmp/korvanix-fuzz-kept-XXXXXX";
    const char* path = ::mkdtemp(pattern);
    if (path == nullptr) std::abort();
    return std::string(path);
  }();
  return made;
}

void write(const std::string& path, const char* data, std::size_t size) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(data, static_cast<std::streamsize>(size));
}

std::string read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvanix;
  const std::string base = folder();
  const std::string profile = base + "/p.sav";
  const std::string kept = base + "/kept.replay";
  // The standing it says it was kept with, so that what reads as a replay
  // is brought back as far as it goes.
  replay::Replay parsed;
  replay::ReplayError damage;
  std::string standing = "12\n3\n456\n2\n78\n";
  if (replay::parseReplay({reinterpret_cast<const char*>(data), size}, parsed, damage) &&
      parsed.ending.hasProfile) {
    standing = parsed.ending.profile;
  }
  write(profile, standing.data(), standing.size());
  for (const char* aside : {"/kept.replay.damaged", "/kept.replay.damaged-2"}) {
    ::unlink((base + aside).c_str());
  }
  write(kept, reinterpret_cast<const char*>(data), size);
  headless::HeadlessPlatform machine(profile);
  replay::RecordedRun run(machine);
  shared::KeptPlay keeper(kept, run);
  std::string refused;
  const bool resumed = keeper.startRun(profile, refused);
  // Brought back, it plays on; refused, it is set aside whole, with a line.
  if (resumed == !refused.empty()) std::abort();
  if (!resumed && ::access(kept.c_str(), F_OK) == 0) std::abort();
  for (int pass = 0; pass < 3 && app::framePass(); ++pass) {
  }
  app::appShutdown();
  platform::setSystem(nullptr);
  if (read(profile) != standing) std::abort();
  return 0;
}
