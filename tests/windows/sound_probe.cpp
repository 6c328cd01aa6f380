// Writes the background loop, as this build's decoder makes it, to a file of
// 16-bit little-endian samples: the Windows build's (the system's codec) and
// the Linux build's (libmpg123) are compared by tests/windows/sound_wine.py.
#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include "backends/win32/win32_sound.hpp"
namespace decoder = korvanix::win32;
#else
#include "backends/shared/sound_decoder.hpp"
namespace decoder = korvanix::shared;
#endif

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: sound_probe OUT.s16\n", stderr);
    return 2;
  }
  std::vector<std::int16_t> loop;
  std::string error;
  if (!decoder::backgroundLoop(loop, error)) {
    std::fprintf(stderr, "sound_probe: %s\n", error.c_str());
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(loop.data(), sizeof loop[0], loop.size(), out) == loop.size();
  return std::fclose(out) == 0 && written ? 0 : 1;
}
