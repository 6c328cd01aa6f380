// Writes the recorded hour as a kept play, and the standing it was kept
// with, into a folder: the page's figures resume it there.
//
//   korvanix_kept_hour HOUR.replay FOLDER   (FOLDER/kept.replay, FOLDER/standing)
#include <cstdio>
#include <string>

#include "bench/kept_hour.hpp"
#include "platform/profile_file.hpp"
#include "replay/replay_file.hpp"

int main(int argc, char** argv) {
  namespace replay = korvanix::replay;
  if (argc != 3) {
    std::fprintf(stderr, "usage: korvanix_kept_hour HOUR.replay FOLDER\n");
    return 2;
  }
  replay::Replay hour;
  replay::ReplayError damage;
  if (replay::loadReplay(argv[1], hour, damage) != replay::LoadResult::Loaded) {
    std::fprintf(stderr, "%s: %s\n", argv[1], damage.message.c_str());
    return 1;
  }
  std::string kept;
  replay::Replay parsed;
  if (!korvanix::bench::keptHour(hour, kept) || !replay::parseReplay(kept, parsed, damage)) {
    std::fprintf(stderr, "%s: the hour gave no kept play\n", argv[1]);
    return 1;
  }
  const std::string folder = argv[2];
  std::string error;
  if (!korvanix::platform::replaceProfileText(folder + "/kept.replay", kept, error) ||
      !korvanix::platform::replaceProfileText(folder + "/standing", parsed.ending.profile, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
