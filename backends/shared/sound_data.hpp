// The background loop's MP3 file, compiled into the desktop module only.
#pragma once
#include <cstddef>
#include <cstdint>

namespace korvanix::res::embedded {

extern const std::uint8_t sound_loop[];
extern const std::size_t sound_loop_size;

}  // namespace korvanix::res::embedded
