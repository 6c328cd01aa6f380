// The loop cut out of the whole decoded background sound, whichever decoder
// made the samples (libmpg123 here, the system's codec on Windows): from
// its start past the lead-in, one loop long.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "res/sound_loop.hpp"

namespace korvanix::shared {

// False with the reason in `error` when the samples are too few to hold it.
inline bool cutBackgroundLoop(const std::vector<std::int16_t>& decoded,
                              std::vector<std::int16_t>& loop, std::string& error) {
  const std::size_t lead = res::SOUND_LOOP_START;
  const std::size_t length = res::SOUND_LOOP_SAMPLES;
  if (decoded.size() < lead + length) {
    error = "the background sound is shorter than its loop";
    return false;
  }
  loop.assign(decoded.begin() + static_cast<std::ptrdiff_t>(lead),
              decoded.begin() + static_cast<std::ptrdiff_t>(lead + length));
  return true;
}

}  // namespace korvanix::shared
