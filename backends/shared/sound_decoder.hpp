// The background loop for the desktop: the same MP3 the web page plays,
// compiled into the desktop module and decoded with libmpg123.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvanix::shared {

// Decodes a whole MP3 held in memory to mono 16-bit samples at
// `rate` Hz; false with the reason in `error`.
bool decodeMp3(const std::uint8_t* data, std::size_t size, long rate,
               std::vector<std::int16_t>& samples, std::string& error);

// The loop alone, cut from the file at its start, at res::SOUND_RATE; false
// with the reason in `error`.
bool backgroundLoop(std::vector<std::int16_t>& loop, std::string& error);

}  // namespace korvanix::shared
