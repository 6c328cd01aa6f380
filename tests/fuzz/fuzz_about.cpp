// A kept play's about lines on any bytes: read or refused, never more; what
// is read writes back as lines that read the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "replay/play_list.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvanix::replay;
  PlayAbout about;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!readAbout(text, about)) return 0;
  // A date or an ending may hold anything but a line's end.
  if (about.date.find('\n') != std::string::npos || about.ending.find('\n') != std::string::npos) {
    std::abort();
  }
  PlayAbout again;
  if (!readAbout(aboutText(about), again)) std::abort();
  if (again.date != about.date || again.lengthMs != about.lengthMs || again.score != about.score ||
      again.ending != about.ending || again.play.id != about.play.id ||
      again.play.startedSeconds != about.play.startedSeconds ||
      again.keptSeconds != about.keptSeconds) {
    std::abort();
  }
  return 0;
}
