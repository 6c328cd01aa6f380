#include "backends/sdl/sdl_replay.hpp"

#include <SDL.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "backends/sdl/sdl_platform.hpp"
#include "backends/shared/watch_window.hpp"

namespace korvanix::sdl {

namespace {

// A key of the window by the name the theatre's table knows it by.
std::string_view theatreKeyName(SDL_Keycode key) {
  switch (key) {
    case SDLK_F1:
      return "F1";
    case SDLK_SPACE:
      return " ";
    case SDLK_LEFTBRACKET:
      return "[";
    case SDLK_RIGHTBRACKET:
      return "]";
    case SDLK_PERIOD:
      return ".";
    case SDLK_COMMA:
      return ",";
    case SDLK_LEFT:
      return "ArrowLeft";
    case SDLK_RIGHT:
      return "ArrowRight";
    case SDLK_HOME:
      return "Home";
    case SDLK_END:
      return "End";
    case SDLK_ESCAPE:
      return "Escape";
    default:
      return {};
  }
}

// The window as the theatre's loop sees it: its keys and clicks go to the
// theatre first, through the platform's event hook.
class SdlTheatre final : public shared::TheatreWindow {
 public:
  explicit SdlTheatre(SdlPlatform& machine) : machine_(machine) {}
  platform::Platform& seam() override { return machine_; }
  bool showStrip(int rows, std::string& error) override { return machine_.showStrip(rows, error); }
  void presentTheatre(const std::uint16_t* strip, const std::uint16_t* cover) override {
    machine_.presentTheatre(strip, cover);
  }
  void listen(shared::TheatreInput* input) override {
    input_ = input;
    machine_.hookEvents(input != nullptr ? &SdlTheatre::event : nullptr, this);
  }

 private:
  static bool event(void* context, const SDL_Event& event) {
    auto& self = *static_cast<SdlTheatre*>(context);
    switch (event.type) {
      case SDL_KEYDOWN: {
        const std::string_view name = theatreKeyName(event.key.keysym.sym);
        const Uint16 mod = event.key.keysym.mod;
        return !name.empty() && self.input_->key(name, (mod & KMOD_SHIFT) != 0,
                                                 (mod & KMOD_CTRL) != 0, event.key.repeat != 0);
      }
      case SDL_MOUSEBUTTONDOWN: {
        ScreenPoint point;
        if (event.button.button == SDL_BUTTON_LEFT &&
            self.machine_.stripPoint(event.button.x, event.button.y, point)) {
          self.input_->click(point);
        }
        return true;
      }
      case SDL_FINGERDOWN:
        return true;
      default:
        return false;  // the window's own: closes, exposes, resizes
    }
  }

  SdlPlatform& machine_;
  shared::TheatreInput* input_ = nullptr;
};

}  // namespace

int watchInWindow(SdlPlatform& machine, const std::string& path) {
  SdlTheatre window(machine);
  return shared::watchInWindow(window, path);
}

}  // namespace korvanix::sdl
