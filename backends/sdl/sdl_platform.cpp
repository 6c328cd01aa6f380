#include "backends/sdl/sdl_platform.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "backends/sdl/keys.hpp"
#include "backends/sdl/message_box.hpp"
#include "backends/shared/display_math.hpp"
#include "backends/shared/png_writer.hpp"
#include "backends/shared/screenshot_path.hpp"
#include "backends/shared/sound_decoder.hpp"
#include "platform/log.hpp"
#include "platform/process.hpp"
#include "platform/profile_path.hpp"
#include "platform/stop_signals.hpp"
#include "res/ico.hpp"
#include "res/resources.hpp"
#include "res/sound_loop.hpp"

namespace korvanix::sdl {

using platform::catchStopSignals;
using platform::releaseStopSignals;
using platform::stopSignalNoted;

using platform::Message;
using platform::MessageKind;

SdlPlatform::SdlPlatform(std::string profilePath) : profilePath_(std::move(profilePath)) {}

SdlPlatform::~SdlPlatform() {
  if (signalsCaught_) releaseStopSignals();
  closeAudio();
  destroyWindow();
}

void SdlPlatform::closeOnStopSignals() {
  if (signalsCaught_) return;
  signalsCaught_ = true;
  catchStopSignals();
}

void SdlPlatform::tell(const char* title, const std::string& text) {
  // A stop signal answers it as OK, and the close path follows.
  const SDL_MessageBoxButtonData ok{
      SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"};
  int chosen = -1;
  askInBox(SDL_MESSAGEBOX_WARNING, title, text, &ok, 1, window_, chosen);
}

bool SdlPlatform::open(const char* title, WindowSize size, bool fullscreen, std::string& error) {
  state_ = {size.width, size.height, fullscreen};
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                             size.height, flags);
  if (window_ == nullptr) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, SCREEN_WIDTH, SCREEN_HEIGHT);
  setIcon();

  // Vsync keeps the never-waiting loop from burning a core; where the driver
  // cannot sync, SDL paces the presents itself.
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ != nullptr) {
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                 SCREEN_WIDTH, SCREEN_HEIGHT);
  }
  if (texture_ == nullptr) {
    error = SDL_GetError();
    destroyWindow();
    return false;
  }
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  // The display's refresh sets the pace of a pass that presents nothing.
  SDL_DisplayMode mode;
  int refresh = 60;
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
  if (SDL_GetDesktopDisplayMode(display, &mode) == 0 && mode.refresh_rate >= 20 &&
      mode.refresh_rate <= 500) {
    refresh = mode.refresh_rate;
  }
  framePeriod_ = SDL_GetPerformanceFrequency() / static_cast<Uint64>(refresh);
  frameDue_ = SDL_GetPerformanceCounter();
  return true;
}

void SdlPlatform::setIcon() {
  const res::Blob icon = res::iconGroup(res::ICON_APP);
  res::IcoImage image;
  if (!res::decodeIcoImage(icon.data, icon.size, 32, image)) return;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      image.rgba.data(), image.width, image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window_, surface);
  SDL_FreeSurface(surface);
}

void SdlPlatform::destroyWindow() {
  noteWindowState();
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (stripTexture_ != nullptr) SDL_DestroyTexture(stripTexture_);
  stripTexture_ = nullptr;
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
}

void SdlPlatform::spinUntil(std::uint32_t startMs, std::uint32_t waitMs) {
  // The handheld's draw really spun on the tick count; so does this one.
  while (tickMs() - startMs < waitMs) {
  }
}

bool SdlPlatform::createWindow(const char* title, platform::WindowProcedure procedure) {
  // The class name became the application id before SDL started (runDesktop).
  procedure_ = procedure;
  if (window_ == nullptr) return false;
  if (title != nullptr) {
    title_ = title;
    SDL_SetWindowTitle(window_, title);
  }
  SDL_ShowWindow(window_);
  return true;
}

bool SdlPlatform::pollMessage(Message& out) {
  pumpEvents();
  if (asleep()) sleepWhileAway();
  return WindowMachine::pollMessage(out);
}

void SdlPlatform::pumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) translate(event);
  if (stopSignalNoted() != 0 && window_ != nullptr) queueClose();
  if (titleNoteEndsMs_ != 0 && SDL_GetTicks64() >= titleNoteEndsMs_ && window_ != nullptr) {
    titleNoteEndsMs_ = 0;
    SDL_SetWindowTitle(window_, title_.c_str());
  }
}

void SdlPlatform::noteOnTitle(const std::string& note) {
  if (window_ == nullptr) return;
  constexpr Uint64 NOTE_MS = 2000;
  const std::string shown = title_.empty() ? note : title_ + " - " + note;
  SDL_SetWindowTitle(window_, shown.c_str());
  titleNoteEndsMs_ = SDL_GetTicks64() + NOTE_MS;
}

bool SdlPlatform::asleep() const {
  if (window_ == nullptr) return false;
  return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
}

// As the handheld switched off: nothing runs and no time passes for the
// game until the window is back (or asked to close).
void SdlPlatform::sleepWhileAway() {
  const Uint32 since = SDL_GetTicks();
  // A switched-off handheld was silent too.
  const bool sounding =
      audioDevice_ != 0 && SDL_GetAudioDeviceStatus(audioDevice_) == SDL_AUDIO_PLAYING;
  if (sounding) SDL_PauseAudioDevice(audioDevice_, 1);
  // A stop signal wakes nothing: it is looked for now and then.
  constexpr int SIGNAL_LOOK_MS = 250;
  while (asleep() && !closePending()) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, SIGNAL_LOOK_MS) != 0) translate(event);
    if (stopSignalNoted() != 0) queueClose();
  }
  if (sounding) SDL_PauseAudioDevice(audioDevice_, 0);
  sleptMs_ += SDL_GetTicks() - since;
  redraw_ = REDRAW_PASSES;
  frameDue_ = SDL_GetPerformanceCounter();
}

// Only what the game or the window itself reacts to is kept. Moves, button
// releases, keys and window changes are dropped here instead of each costing
// a pass of the loop: the desktop sends them in floods the handheld never did.
void SdlPlatform::translate(const SDL_Event& event) {
  if (window_ == nullptr) return;
  if (hook_ != nullptr && hook_(hookContext_, event)) return;
  ScreenPoint point;
  switch (event.type) {
    case SDL_QUIT:
      queueClose();
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          queueClose();
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          noteWindowState();
          redraw_ = REDRAW_PASSES;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          redraw_ = REDRAW_PASSES;
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      redraw_ = REDRAW_PASSES;
      break;
    case SDL_KEYDOWN:
      translateKey(event.key);
      break;
    case SDL_MOUSEBUTTONDOWN: {
      // A finger reaches us as SDL_FINGERDOWN; its mouse echo would tap twice.
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
      int windowWidth = 0;
      int windowHeight = 0;
      int outputWidth = 0;
      int outputHeight = 0;
      SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
      SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
      if (windowToScreen(event.button.x, event.button.y, windowWidth, windowHeight, outputWidth,
                         outputHeight, point, stripRows_)) {
        postMessage({MessageKind::StylusDown, 0, platform::packPosition(point.x, point.y)});
      }
      break;
    }
    case SDL_FINGERDOWN: {
      if (event.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
      int outputWidth = 0;
      int outputHeight = 0;
      SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
      if (fingerToScreen(event.tfinger.x, event.tfinger.y, outputWidth, outputHeight, point)) {
        postMessage({MessageKind::StylusDown, 0, platform::packPosition(point.x, point.y)});
      }
      break;
    }
    default:
      break;
  }
}

void SdlPlatform::translateKey(const SDL_KeyboardEvent& event) {
  if (event.repeat != 0) return;
  const SDL_Keycode key = event.keysym.sym;
  const Uint16 mod = event.keysym.mod;
  const bool alt = (mod & KMOD_ALT) != 0;
  const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  if (key == SDLK_F11 || (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER))) {
    toggleFullscreen();
  } else if (key == SDLK_ESCAPE) {
    // Only a way out of fullscreen: the game's own way out is its EXIT.
    if (fullscreen) toggleFullscreen();
  } else if (key == SDLK_F12) {
    saveScreenshot();
  } else if ((mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0 &&
             (key == SDLK_MINUS || key == SDLK_KP_MINUS || key == SDLK_EQUALS || key == SDLK_PLUS ||
              key == SDLK_KP_PLUS)) {
    // The player's volume, not the game's: no tap, on any page.
    const bool down = key == SDLK_MINUS || key == SDLK_KP_MINUS;
    setVolume(volumePercent_ + (down ? -VOLUME_STEP : VOLUME_STEP));
    noteOnTitle("volume " + std::to_string(volumePercent_) + "%");
  } else if ((mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0 && app::app.running &&
             app::app.screenState == app::SCREEN_PLAYING) {
    // The board's keys mean nothing on the title and game-over pages, where
    // any tap would start or leave a page.
    ScreenPoint point;
    if (keyTapPoint(key, point)) {
      postMessage({MessageKind::StylusDown, 0, platform::packPosition(point.x, point.y)});
    }
  }
}

void SdlPlatform::toggleFullscreen() {
  const bool isFullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_, isFullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  noteWindowState();
  redraw_ = REDRAW_PASSES;
}

void SdlPlatform::noteWindowState() {
  if (window_ == nullptr) return;
  const Uint32 flags = SDL_GetWindowFlags(window_);
  state_.fullscreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
  // Only the window's own size is kept, not the screen it filled.
  if ((flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED)) != 0) return;
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  // A replay's strip grew the window; the next start comes back without it.
  if (stripRows_ > 0) height -= stripRows_ * wholeScale(width, height, stripRows_);
  if (width > 0 && height > 0) {
    state_.windowWidth = width;
    state_.windowHeight = height;
  }
}

DesktopSettings SdlPlatform::windowSettings() {
  noteWindowState();
  return state_;
}

void SdlPlatform::defaultHandling(const Message& message) {
  if (message.kind != MessageKind::Close || window_ == nullptr) return;
  // Closing destroys the window, and its procedure hears of it at once.
  destroyWindow();
  if (procedure_ != nullptr)
    std::exchange(procedure_, nullptr)(Message{MessageKind::Destroy, 0, 0});
}

void SdlPlatform::present(const std::uint16_t* pixels) {
  // A window asked to close shows nothing more: its last passes go by
  // unseen, and a stop signal's close path costs no drawing.
  if (texture_ == nullptr || closePending()) return;
  if (stripTexture_ != nullptr) {
    // Shown with the strip, by presentTheatre, and only when it changed.
    if (!haveShown_ || !std::equal(shown_.begin(), shown_.end(), pixels)) {
      std::copy(pixels, pixels + shown_.size(), shown_.begin());
      frameChanged_ = true;
    }
    haveShown_ = true;
    return;
  }
  // An unchanged frame is not presented again: the pass only keeps the pace
  // a present would have set.
  const Uint64 now = SDL_GetPerformanceCounter();
  if (haveShown_ && redraw_ == 0 && now < refreshDue_ &&
      std::equal(shown_.begin(), shown_.end(), pixels)) {
    waitForNextFrame();
    return;
  }
  std::copy(pixels, pixels + shown_.size(), shown_.begin());
  haveShown_ = true;
  if (redraw_ > 0) --redraw_;
  refreshDue_ = now + SDL_GetPerformanceFrequency();
  SDL_UpdateTexture(texture_, nullptr, pixels, SCREEN_WIDTH * static_cast<int>(sizeof *pixels));
  int outputWidth = 0;
  int outputHeight = 0;
  SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
  const PictureRect picture = pictureRect(outputWidth, outputHeight);
  const SDL_Rect target{picture.x, picture.y, picture.width, picture.height};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  SDL_RenderPresent(renderer_);
  frameDue_ = SDL_GetPerformanceCounter() + framePeriod_;
}

bool SdlPlatform::showStrip(int rows, std::string& error) {
  if (renderer_ == nullptr || window_ == nullptr) {
    error = "no window";
    return false;
  }
  stripTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                    SCREEN_WIDTH, rows);
  if (stripTexture_ == nullptr) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetTextureScaleMode(stripTexture_, SDL_ScaleModeNearest);
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  SDL_SetWindowMinimumSize(window_, SCREEN_WIDTH, SCREEN_HEIGHT + rows);
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) == 0) {
    int scale = wholeScale(width, height);
    // Grown by the strip, the window still fits the desktop: at a smaller
    // scale when it must.
    SDL_Rect usable{};
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
    if (SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.h > 0) {
      scale = std::min(scale, wholeScale(usable.w - WINDOW_MARGIN, usable.h - WINDOW_MARGIN, rows));
    }
    if (scale * SCREEN_WIDTH == width && scale * SCREEN_HEIGHT == height) {
      SDL_SetWindowSize(window_, width, height + rows * scale);
    } else {
      SDL_SetWindowSize(window_, SCREEN_WIDTH * scale, (SCREEN_HEIGHT + rows) * scale);
    }
  }
  stripRows_ = rows;
  stripShown_.assign(static_cast<std::size_t>(SCREEN_WIDTH * rows), 0);
  redraw_ = REDRAW_PASSES;
  return true;
}

void SdlPlatform::presentTheatre(const std::uint16_t* strip, const std::uint16_t* cover) {
  if (stripTexture_ == nullptr) return;
  // As the live game rests: a pass that changed nothing presents nothing
  // and only keeps the pace.
  const bool stripChanged = !std::equal(stripShown_.begin(), stripShown_.end(), strip);
  const bool coverChanged = cover != coverShown_;
  const Uint64 now = SDL_GetPerformanceCounter();
  if (!frameChanged_ && !stripChanged && !coverChanged && redraw_ == 0 && now < refreshDue_) {
    waitForNextFrame();
    return;
  }
  if (redraw_ > 0) --redraw_;
  refreshDue_ = now + SDL_GetPerformanceFrequency();
  frameChanged_ = false;
  coverShown_ = cover;
  std::copy(strip, strip + stripShown_.size(), stripShown_.begin());
  SDL_UpdateTexture(texture_, nullptr, cover != nullptr ? cover : shown_.data(),
                    SCREEN_WIDTH * static_cast<int>(sizeof shown_[0]));
  SDL_UpdateTexture(stripTexture_, nullptr, strip, SCREEN_WIDTH * static_cast<int>(sizeof *strip));
  int outputWidth = 0;
  int outputHeight = 0;
  SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
  const PictureRect picture = pictureRect(outputWidth, outputHeight, stripRows_);
  const SDL_Rect target{picture.x, picture.y, picture.width, picture.height};
  const SDL_Rect below{picture.x, picture.y + picture.height, picture.width,
                       stripRows_ * picture.scale};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (haveShown_ || cover != nullptr) SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  SDL_RenderCopy(renderer_, stripTexture_, nullptr, &below);
  SDL_RenderPresent(renderer_);
  frameDue_ = SDL_GetPerformanceCounter() + framePeriod_;
  waitForNextFrame();
}

bool SdlPlatform::stripPoint(int windowX, int windowY, ScreenPoint& out) const {
  if (window_ == nullptr || renderer_ == nullptr || stripRows_ == 0) return false;
  int windowWidth = 0;
  int windowHeight = 0;
  int outputWidth = 0;
  int outputHeight = 0;
  SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
  SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
  return windowToStrip(windowX, windowY, windowWidth, windowHeight, outputWidth, outputHeight,
                       stripRows_, out);
}

// Waits, still hearing the window's events, until the next display frame
// is due, as a synced present would have.
void SdlPlatform::waitForNextFrame() {
  const Uint64 frequency = SDL_GetPerformanceFrequency();
  for (;;) {
    const Uint64 now = SDL_GetPerformanceCounter();
    if (now >= frameDue_) {
      // Far behind (a long frame, a stop in a debugger): start the pace anew.
      frameDue_ = now - frameDue_ > framePeriod_ ? now + framePeriod_ : frameDue_ + framePeriod_;
      return;
    }
    const Uint64 left = (frameDue_ - now) * 1000 / frequency + 1;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(left)) != 0) translate(event);
    if (redraw_ > 0) return;
  }
}

void SdlPlatform::saveScreenshot() {
  if (!haveShown_) return;
  std::string path;
  std::string error;
  if (!newScreenshotPath(path, error) || !shared::writeFramePng(path, shown_.data(), error)) {
    platform::log("screenshot not saved: %s", platform::printable(error).c_str());
    noteOnTitle("screenshot not saved");
    return;
  }
  platform::log("screenshot saved to %s", platform::printable(path).c_str());
  const std::size_t slash = path.rfind('/');
  noteOnTitle("screenshot saved as " + platform::printable(path.substr(slash + 1)));
}

void SdlPlatform::profileNotSaved(const std::string& message) {
  Platform::profileNotSaved(message);
  tell("Korvanix - profile not saved",
       message +
           "\n\nThe file is left as it is. Your standing is kept while the "
           "game runs, and every EXIT tries to save it again.");
}

// --- sound ------------------------------------------------------------------

// The sound libraries SDL tries in turn write their own complaints to
// standard error; a missing sound device is worth one line of ours, no more.
using platform::QuietStandardError;

void SdlPlatform::openAudio() {
  int started = 0;
  {
    const QuietStandardError quiet;
    started = SDL_InitSubSystem(SDL_INIT_AUDIO);
  }
  if (started != 0) {
    std::fprintf(stderr, "korvanix: no sound: %s\n", SDL_GetError());
    return;
  }
  std::vector<std::int16_t> loop;
  std::string reason;
  if (!backgroundLoop(loop, reason)) {
    std::fprintf(stderr, "korvanix: no sound: %s\n", reason.c_str());
    return;
  }
  soundLength_ = static_cast<Uint32>(loop.size() * sizeof loop[0]);
  sound_ = static_cast<Uint8*>(SDL_malloc(soundLength_));
  if (sound_ == nullptr) {
    std::fprintf(stderr, "korvanix: no sound: out of memory\n");
    soundLength_ = 0;
    return;
  }
  std::memcpy(sound_, loop.data(), soundLength_);
  SDL_AudioSpec format{};
  format.freq = res::SOUND_RATE;
  format.format = AUDIO_S16SYS;
  format.channels = 1;
  // Some 46 ms: closing the device waits up to a buffer for the sound's
  // thread, and a stop signal must end the game within a second.
  format.samples = 1024;
  format.callback = &SdlPlatform::fillAudio;
  format.userdata = this;
  // SDL converts to whatever the device takes.
  {
    const QuietStandardError quiet;
    audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &format, nullptr, 0);
  }
  if (audioDevice_ == 0) {
    std::fprintf(stderr, "korvanix: no sound: %s\n", SDL_GetError());
    closeAudio();
  }
}

void SdlPlatform::closeAudio() {
  if (audioDevice_ != 0) SDL_CloseAudioDevice(audioDevice_);
  audioDevice_ = 0;
  SDL_free(sound_);
  sound_ = nullptr;
  soundLength_ = 0;
}

void SDLCALL SdlPlatform::fillAudio(void* self, Uint8* stream, int length) {
  auto& machine = *static_cast<SdlPlatform*>(self);
  auto left = static_cast<Uint32>(length);
  const int volume = machine.volumePercent_;
  while (left > 0) {
    const Uint32 chunk = std::min(left, machine.soundLength_ - machine.soundPosition_);
    if (volume >= 100) {
      std::memcpy(stream, machine.sound_ + machine.soundPosition_, chunk);
    } else {
      // Whole samples only: the loop and the device both take 16-bit ones.
      for (Uint32 at = 0; at + 1 < chunk; at += 2) {
        std::int16_t sample = 0;
        std::memcpy(&sample, machine.sound_ + machine.soundPosition_ + at, 2);
        sample = static_cast<std::int16_t>(sample * volume / 100);
        std::memcpy(stream + at, &sample, 2);
      }
    }
    stream += chunk;
    left -= chunk;
    machine.soundPosition_ += chunk;
    if (machine.soundPosition_ == machine.soundLength_) machine.soundPosition_ = 0;
  }
}

void SdlPlatform::startLoopingSound() {
  if (audioDevice_ == 0) return;
  SDL_LockAudioDevice(audioDevice_);
  soundPosition_ = 0;
  SDL_UnlockAudioDevice(audioDevice_);
  SDL_PauseAudioDevice(audioDevice_, 0);
}

void SdlPlatform::setVolume(int percent) {
  percent = std::clamp(percent, 0, 100);
  if (audioDevice_ != 0) SDL_LockAudioDevice(audioDevice_);
  volumePercent_ = percent;
  state_.volumePercent = percent;
  if (audioDevice_ != 0) SDL_UnlockAudioDevice(audioDevice_);
}

void SdlPlatform::stopSound() {
  if (audioDevice_ != 0) SDL_PauseAudioDevice(audioDevice_, 1);
}

std::string SdlPlatform::defaultProfilePath() {
  return profilePath_.empty() ? platform::userProfilePath() : profilePath_;
}

}  // namespace korvanix::sdl
