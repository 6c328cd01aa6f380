// The resources compiled into the program: page pictures, the icon and the
// strings. The background sound is no part of them: each player that sounds
// it brings res/sound/testsound.mp3 itself (see res/sound_loop.hpp), so the
// headless program carries none.
#pragma once
#include <cstddef>
#include <cstdint>

namespace korvanix::res {

struct Blob {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  bool empty() const { return size == 0; }
};

inline constexpr int STRING_CLASS_NAME = 1;
inline constexpr int STRING_WINDOW_TITLE = 2;
inline constexpr int ICON_APP = 106;

// A page picture by id (PAGE_ in layout.hpp): a BMP file (8-bit palettized, 240 x 320).
// Empty for a page the program has not been given yet (see latePagesIn).
Blob pageBitmap(int id);
// Gives a page its bytes at run time, which must stay for the program's
// life: the page's build carries only the title and fetches the others
// after its first frame. False for an id that is not a page.
bool providePage(int id, Blob bitmap);
// Whether every page can be had: always in a build that embeds them all;
// in the page's build, once the late pages have been given.
bool latePagesIn();
// An icon group by id: an ICO file.
Blob iconGroup(int id);
// A string by id; nullptr when there is none.
const char* stringResource(int id);

}  // namespace korvanix::res
