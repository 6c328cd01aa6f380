#include "backends/sdl/keys.hpp"

#include "res/board_keys.hpp"

namespace korvanix::sdl {

namespace {

// The number keys tap the host slots' markers.
constexpr ScreenPoint slotPoint(int slot) {
  return {res::MAP_SLOTS[slot].x, res::MAP_SLOTS[slot].y};
}

}  // namespace

bool keyTapPoint(SDL_Keycode key, ScreenPoint& out) {
  res::Point point{};
  // SDL names letter and digit keys by their lower-case characters, as the
  // shared table does.
  if (((key >= SDLK_a && key <= SDLK_z) || (key >= SDLK_0 && key <= SDLK_9)) &&
      res::boardKeyPoint(static_cast<char>(key), point)) {
    out = {point.x, point.y};
    return true;
  }
  if (key == SDLK_F1) {
    out = {res::HELP_KEY_POINT.x, res::HELP_KEY_POINT.y};
    return true;
  }
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) {
    out = slotPoint(static_cast<int>(key - SDLK_KP_1) + 1);
    return true;
  }
  if (key == SDLK_KP_0) {
    out = slotPoint(0);
    return true;
  }
  return false;
}

}  // namespace korvanix::sdl
