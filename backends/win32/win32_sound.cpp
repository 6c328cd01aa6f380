#include "backends/win32/win32_sound.hpp"

#include "backends/shared/sound_data.hpp"
#include "platform/wave_sound.hpp"
#include "res/sound_loop.hpp"

namespace korvanix::win32 {

bool backgroundLoop(std::vector<std::int16_t>& loop, std::string& error) {
  std::vector<std::int16_t> decoded;
  if (!platform::decodeMp3WithSystemCodec(res::embedded::sound_loop, res::embedded::sound_loop_size,
                                          res::SOUND_RATE, decoded, error)) {
    return false;
  }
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

}  // namespace korvanix::win32
