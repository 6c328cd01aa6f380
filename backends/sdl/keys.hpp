// The keyboard's stand-ins for the stylus: each key taps the middle of one
// board button or host slot, so the rules see exactly a tap.
#pragma once
#include <SDL.h>

#include "backends/shared/display_math.hpp"

namespace korvanix::sdl {

using shared::ScreenPoint;

// The screen point the key taps during a play; false for any other key.
bool keyTapPoint(SDL_Keycode key, ScreenPoint& out);

}  // namespace korvanix::sdl
