#include "backends/win32/win32_platform.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/app.hpp"
#include "backends/shared/dialog_text.hpp"
#include "backends/shared/png_writer.hpp"
#include "backends/shared/screenshot_path.hpp"
#include "backends/win32/win32_keys.hpp"
#include "backends/win32/win32_sound.hpp"
#include "platform/log.hpp"
#include "platform/profile_path.hpp"
#include "platform/stop_signals.hpp"
#include "res/ico.hpp"
#include "res/resources.hpp"
#include "res/sound_loop.hpp"

namespace korvanix::win32 {

using platform::Message;
using platform::MessageKind;

namespace {

// 5 and 6 bits widened by repeating their top bits, as the PNG writer does,
// so a window's pixel and a shot's are the same numbers.
std::uint32_t widened(std::uint16_t pixel) {
  const std::uint32_t r = (pixel >> 11) & 0x1Fu;
  const std::uint32_t g = (pixel >> 5) & 0x3Fu;
  const std::uint32_t b = pixel & 0x1Fu;
  return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

void widen(const std::uint16_t* from, std::size_t count, std::uint32_t* to) {
  for (std::size_t i = 0; i < count; ++i) to[i] = widened(from[i]);
}

platform::IconPicture programIcon() {
  platform::IconPicture icon;
  const res::Blob data = res::iconGroup(res::ICON_APP);
  res::IcoImage image;
  if (!res::decodeIcoImage(data.data, data.size, 32, image)) return icon;
  icon.width = image.width;
  icon.height = image.height;
  icon.pixels.resize(image.rgba.size() / 4);
  for (std::size_t i = 0; i < icon.pixels.size(); ++i) {
    const std::uint8_t* p = &image.rgba[i * 4];
    icon.pixels[i] =
        std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
  }
  return icon;
}

}  // namespace

Win32Platform::Win32Platform(std::string profilePath) : profilePath_(std::move(profilePath)) {}

Win32Platform::~Win32Platform() {
  if (signalsCaught_) platform::releaseStopSignals();
  sound_.close();
  window_.close();
}

void Win32Platform::closeOnStopSignals() {
  if (signalsCaught_) return;
  signalsCaught_ = true;
  platform::catchStopSignals();
}

void Win32Platform::tell(const char* title, const std::string& text) {
  platform::tellInBox(&window_, title, shared::wrapForBox(text));
}

bool Win32Platform::open(const char* title, WindowSize size, bool fullscreen, std::string& error) {
  state_ = {size.width, size.height, fullscreen};
  title_ = title;
  if (!window_.open(res::stringResource(res::STRING_CLASS_NAME), title_, {size.width, size.height},
                    programIcon(), *this, error)) {
    return false;
  }
  window_.setSmallestClient({SCREEN_WIDTH, SCREEN_HEIGHT});
  if (fullscreen) toggleFullscreen();
  // The display's refresh sets the pace of a pass that presents nothing.
  framePeriod_ = std::chrono::microseconds(1000000 / window_.refreshRate());
  frameDue_ = Clock::now();
  return true;
}

void Win32Platform::spinUntil(std::uint32_t startMs, std::uint32_t waitMs) {
  // The handheld's draw really spun on the tick count; so does this one.
  while (tickMs() - startMs < waitMs) {
  }
}

bool Win32Platform::createWindow(const char* title, platform::WindowProcedure procedure) {
  procedure_ = procedure;
  if (!window_.isOpen()) return false;
  if (title != nullptr) window_.setTitle(title_ = title);
  window_.show();
  return true;
}

bool Win32Platform::pollMessage(Message& out) {
  pumpMessages();
  if (asleep()) sleepWhileAway();
  return WindowMachine::pollMessage(out);
}

void Win32Platform::pumpMessages() {
  window_.pump();
  if (platform::stopSignalNoted() != 0 && !closed_) queueClose();
  if (titleNoteEndsMs_ != 0 && platform::systemTickMs64() >= titleNoteEndsMs_) {
    titleNoteEndsMs_ = 0;
    window_.setTitle(title_);
  }
}

void Win32Platform::noteOnTitle(const std::string& note) {
  constexpr std::uint64_t NOTE_MS = 2000;
  window_.setTitle(title_.empty() ? note : title_ + " - " + note);
  titleNoteEndsMs_ = platform::systemTickMs64() + NOTE_MS;
}

bool Win32Platform::asleep() const {
  return window_.minimised();
}

// As the handheld switched off: nothing runs and no time passes for the
// game until the window is back (or asked to close).
void Win32Platform::sleepWhileAway() {
  const std::uint32_t since = platform::systemTickMs();
  sound_.pause();
  // The console's Ctrl+C wakes nothing: it is looked for now and then.
  constexpr std::uint32_t SIGNAL_LOOK_MS = 250;
  while (asleep() && !closePending()) {
    window_.wait(SIGNAL_LOOK_MS);
    if (platform::stopSignalNoted() != 0) queueClose();
  }
  sound_.resume();
  sleptMs_ += platform::systemTickMs() - since;
  redraw_ = true;
  frameDue_ = Clock::now();
}

void Win32Platform::click(int x, int y) {
  if (hook_ != nullptr && hook_->click(x, y)) return;
  const platform::PixelSize client = window_.clientSize();
  ScreenPoint point;
  // Per-monitor aware, a client pixel is an output pixel.
  if (windowToScreen(x, y, client.width, client.height, client.width, client.height, point,
                     stripRows_)) {
    postMessage({MessageKind::StylusDown, 0, platform::packPosition(point.x, point.y)});
  }
}

void Win32Platform::key(const WindowKey& key) {
  if (hook_ != nullptr && hook_->key(key)) return;
  if (key.repeat) return;
  const std::string_view name = key.name;
  if (name == "F11" || (key.alt && name == "Enter")) {
    toggleFullscreen();
  } else if (name == "Escape") {
    // Only a way out of fullscreen: the game's own way out is its EXIT.
    if (window_.fullscreen()) toggleFullscreen();
  } else if (name == "F12") {
    saveScreenshot();
  } else if (const int step = volumeStep(name); step != 0 && !key.ctrl && !key.alt) {
    // The player's volume, not the game's: no tap, on any page.
    setVolume(state_.volumePercent + step * VOLUME_STEP);
    noteOnTitle("volume " + std::to_string(state_.volumePercent) + "%");
  } else if (!key.ctrl && !key.alt && app::app.running &&
             app::app.screenState == app::SCREEN_PLAYING) {
    // The board's keys mean nothing on the title and game-over pages, where
    // any tap would start or leave a page.
    ScreenPoint point;
    if (keyTapPoint(name, point)) {
      postMessage({MessageKind::StylusDown, 0, platform::packPosition(point.x, point.y)});
    }
  }
}

void Win32Platform::toggleFullscreen() {
  noteWindowState();
  window_.setFullscreen(!window_.fullscreen());
  state_.fullscreen = window_.fullscreen();
  redraw_ = true;
}

void Win32Platform::noteWindowState() {
  if (!window_.isOpen()) return;
  state_.fullscreen = window_.fullscreen();
  // Only the window's own size is kept, not the screen it filled.
  if (window_.fullscreen() || window_.minimised()) return;
  const platform::PixelSize client = window_.clientSize();
  int height = client.height;
  // A replay's strip grew the window; the next start comes back without it.
  if (stripRows_ > 0) height -= stripRows_ * wholeScale(client.width, client.height, stripRows_);
  if (client.width > 0 && height > 0) {
    state_.windowWidth = client.width;
    state_.windowHeight = height;
  }
}

DesktopSettings Win32Platform::windowSettings() {
  noteWindowState();
  return state_;
}

void Win32Platform::defaultHandling(const Message& message) {
  if (message.kind != MessageKind::Close) return;
  // Closing destroys the window, and its procedure hears of it at once.
  noteWindowState();
  closed_ = true;
  window_.close();
  if (procedure_ != nullptr) {
    std::exchange(procedure_, nullptr)(Message{MessageKind::Destroy, 0, 0});
  }
}

// The canvas at the picture's place and scale, the strip below it.
void Win32Platform::draw() {
  const platform::PixelSize client = window_.clientSize();
  const PictureRect picture = pictureRect(client.width, client.height, stripRows_);
  window_.draw(canvas_.data(), {SCREEN_WIDTH, SCREEN_HEIGHT + stripRows_}, picture.x, picture.y,
               picture.scale);
}

void Win32Platform::present(const std::uint16_t* pixels) {
  // A window asked to close shows nothing more.
  if (!window_.isOpen() || closePending()) return;
  if (stripRows_ > 0) {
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
  const Clock::time_point now = Clock::now();
  if (haveShown_ && !redraw_ && now < refreshDue_ &&
      std::equal(shown_.begin(), shown_.end(), pixels)) {
    waitForNextFrame();
    return;
  }
  std::copy(pixels, pixels + shown_.size(), shown_.begin());
  haveShown_ = true;
  redraw_ = false;
  // Even unchanged, the frame is drawn again now and then, in case the
  // window lost it without a word.
  refreshDue_ = now + std::chrono::seconds(1);
  canvas_.resize(shown_.size());
  widen(shown_.data(), shown_.size(), canvas_.data());
  draw();
  waitForNextFrame();
}

bool Win32Platform::showStrip(int rows, std::string& error) {
  if (!window_.isOpen()) {
    error = "no window";
    return false;
  }
  window_.setSmallestClient({SCREEN_WIDTH, SCREEN_HEIGHT + rows});
  if (!window_.fullscreen()) {
    const platform::PixelSize client = window_.clientSize();
    int scale = wholeScale(client.width, client.height);
    // Grown by the strip, the window still fits the desktop.
    const platform::PixelSize work = window_.workArea();
    if (work.height > 0) {
      scale = std::min(scale,
                       wholeScale(work.width - WINDOW_MARGIN, work.height - WINDOW_MARGIN, rows));
    }
    window_.resizeClient({SCREEN_WIDTH * scale, (SCREEN_HEIGHT + rows) * scale});
  }
  stripRows_ = rows;
  stripShown_.assign(static_cast<std::size_t>(SCREEN_WIDTH * rows), 0);
  redraw_ = true;
  return true;
}

void Win32Platform::presentTheatre(const std::uint16_t* strip, const std::uint16_t* cover) {
  if (!window_.isOpen() || stripRows_ == 0) return;
  // As the live game rests: a pass that changed nothing draws nothing.
  const bool stripChanged = !std::equal(stripShown_.begin(), stripShown_.end(), strip);
  const bool coverChanged = cover != coverShown_;
  const Clock::time_point now = Clock::now();
  if (!frameChanged_ && !stripChanged && !coverChanged && !redraw_ && now < refreshDue_) {
    waitForNextFrame();
    return;
  }
  redraw_ = false;
  refreshDue_ = now + std::chrono::seconds(1);
  frameChanged_ = false;
  coverShown_ = cover;
  std::copy(strip, strip + stripShown_.size(), stripShown_.begin());
  const std::size_t picture = shown_.size();
  canvas_.assign(picture + stripShown_.size(), 0);
  if (cover != nullptr) {
    widen(cover, picture, canvas_.data());
  } else if (haveShown_) {
    widen(shown_.data(), picture, canvas_.data());
  }
  widen(strip, stripShown_.size(), canvas_.data() + picture);
  draw();
  waitForNextFrame();
}

bool Win32Platform::stripPoint(int clientX, int clientY, ScreenPoint& out) const {
  if (!window_.isOpen() || stripRows_ == 0) return false;
  const platform::PixelSize client = window_.clientSize();
  return windowToStrip(clientX, clientY, client.width, client.height, client.width, client.height,
                       stripRows_, out);
}

// Waits on the message queue, hearing the window, until the next display
// frame is due, as a synced present would have.
void Win32Platform::waitForNextFrame() {
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (now >= frameDue_) {
      // Far behind (a long frame, a debugger): the pace starts anew.
      frameDue_ = now - frameDue_ > framePeriod_ ? now + framePeriod_ : frameDue_ + framePeriod_;
      return;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(frameDue_ - now);
    window_.wait(static_cast<std::uint32_t>(left.count()) + 1);
    if (platform::stopSignalNoted() != 0) queueClose();
    if (redraw_ || closePending()) return;
  }
}

void Win32Platform::saveScreenshot() {
  if (!haveShown_) return;
  std::string path;
  std::string error;
  if (!shared::newScreenshotPath(path, error) ||
      !shared::writeFramePng(path, shown_.data(), error)) {
    platform::log("screenshot not saved: %s", platform::printable(error).c_str());
    noteOnTitle("screenshot not saved");
    return;
  }
  platform::log("screenshot saved to %s", platform::printable(path).c_str());
  const std::size_t slash = path.rfind('/');
  noteOnTitle("screenshot saved as " + platform::printable(path.substr(slash + 1)));
}

void Win32Platform::profileNotSaved(const std::string& message) {
  Platform::profileNotSaved(message);
  tell("Korvanix - profile not saved",
       message +
           "\n\nThe file is left as it is. Your standing is kept while the "
           "game runs, and every EXIT tries to save it again.");
}

// --- sound ------------------------------------------------------------------

void Win32Platform::openAudio() {
  std::vector<std::int16_t> loop;
  std::string reason;
  if (!backgroundLoop(loop, reason) || !sound_.open(std::move(loop), res::SOUND_RATE, reason)) {
    std::fprintf(stderr, "korvanix: no sound: %s\n", reason.c_str());
  }
}

void Win32Platform::startLoopingSound() {
  sound_.start();
}

void Win32Platform::stopSound() {
  sound_.stop();
}

void Win32Platform::setVolume(int percent) {
  percent = std::clamp(percent, 0, 100);
  state_.volumePercent = percent;
  sound_.setVolume(percent);
}

std::string Win32Platform::defaultProfilePath() {
  return profilePath_.empty() ? platform::userProfilePath() : profilePath_;
}

}  // namespace korvanix::win32
