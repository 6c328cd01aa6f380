// Which art the game draws its frames with. A replay names it, so a play
// recorded before the pictures changed still replays: its rules are held to
// the bit, its last frame only under the art it was drawn with.
//
// Art 1: the pages as first drawn. Art 2: the title's rays in twelve steps
// of brightness (the page's first download 11 KB smaller).
#pragma once
#include <cstdint>

namespace korvanix::res {

inline constexpr std::uint32_t ART_VERSION = 2;
// FNV-1a 64 over what draws a frame: the pages, the font, the layout and
// the golden frames that hold the board's drawing to them.
// tests/test_art_version.py fails when these change and ART_VERSION does not.
inline constexpr std::uint64_t ART_DIGEST = 0x8113b00aa9ba6876;

}  // namespace korvanix::res
