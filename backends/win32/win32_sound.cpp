#include "backends/win32/win32_sound.hpp"

#include "backends/shared/sound_data.hpp"
#include "backends/shared/sound_loop_cut.hpp"
#include "platform/wave_sound.hpp"

namespace korvanix::win32 {

bool backgroundLoop(std::vector<std::int16_t>& loop, std::string& error) {
  std::vector<std::int16_t> decoded;
  if (!platform::decodeMp3WithSystemCodec(res::embedded::sound_loop, res::embedded::sound_loop_size,
                                          res::SOUND_RATE, decoded, error)) {
    return false;
  }
  return shared::cutBackgroundLoop(decoded, loop, error);
}

}  // namespace korvanix::win32
