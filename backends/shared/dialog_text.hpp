// The text of a message box, wrapped by us: SDL's X11 box sets each line on
// one row however long it is, so a long sentence made a box wider than the
// screen. No SDL here, so the wrap is tested as it is.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace korvanix::shared {

// Some 60 characters keep a box near 500 px wide in X11's fonts: well
// inside a 1024 x 768 screen.
inline constexpr std::size_t BOX_COLUMNS = 60;

// `text` with each line broken at spaces so that none is longer than
// `columns` characters (a UTF-8 sequence counts one); a word longer than a
// line (a path, say) is cut where the line ends. Line breaks already there
// stay, blank lines too; a run of spaces becomes one, or the break.
std::string wrapForBox(std::string_view text, std::size_t columns = BOX_COLUMNS);

}  // namespace korvanix::shared
