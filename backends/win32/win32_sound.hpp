// The background loop on Windows: the same MP3 the other builds play,
// compiled in and decoded by the system's own codec (platform/wave_sound).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace korvanix::win32 {

// The loop alone, cut from the embedded file at its start, at
// res::SOUND_RATE; false with the reason in `error`.
bool backgroundLoop(std::vector<std::int16_t>& loop, std::string& error);

}  // namespace korvanix::win32
