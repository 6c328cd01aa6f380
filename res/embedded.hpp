// The raw bytes of the compiled-in resource files (see cmake/embed.cmake).
#pragma once
#include <cstddef>
#include <cstdint>

namespace korvanix::res::embedded {

#define KORVANIX_EMBEDDED(name)     \
  extern const std::uint8_t name[]; \
  extern const std::size_t name##_size;

#ifndef KORVANIX_LATE_PAGES
KORVANIX_EMBEDDED(page_board)
KORVANIX_EMBEDDED(page_gameover)
KORVANIX_EMBEDDED(page_help)
KORVANIX_EMBEDDED(page_paused)
#endif
KORVANIX_EMBEDDED(page_title)
KORVANIX_EMBEDDED(icon_app)

#undef KORVANIX_EMBEDDED

}  // namespace korvanix::res::embedded
