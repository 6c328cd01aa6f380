// A message box for the player that fits the screen and never outlives a
// stop signal: its text is wrapped by us, and SIGINT, SIGTERM or SIGHUP
// while it is up take it off the screen and answer it as cancelled, so the
// close path runs as it would without a box.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>

namespace korvanix::sdl {

enum class BoxAnswer : std::uint8_t {
  Chosen,   // the player chose the button in `chosen`
  Stopped,  // a stop signal came: the box is gone, nothing was chosen
  Failed,   // no box could be shown (SDL's reason on standard error)
};

// Shows a box of `buttons` (SDL's order and flags) over `parent` (may be
// null) and waits for the player. A stop signal noted before it is shown
// shows none.
BoxAnswer askInBox(SDL_MessageBoxFlags kind, const char* title, const std::string& text,
                   const SDL_MessageBoxButtonData* buttons, int buttonCount, SDL_Window* parent,
                   int& chosen);

}  // namespace korvanix::sdl
