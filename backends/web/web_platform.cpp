#include "backends/web/web_platform.hpp"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstring>
#include <string>

#include "app/app.hpp"
#include "platform/profile_path.hpp"
#include "platform/rgb565.hpp"
#include "res/board_keys.hpp"
#include "res/sound_loop.hpp"

// The page's side of the backend. Module.korvanix* holds what must outlive
// one call: the canvas's ImageData, the audio graph, the storage state.

EM_JS(void, korvanix_js_set_title, (const char* title), { document.title = UTF8ToString(title); });

EM_JS(void, korvanix_js_present, (const std::uint8_t* rgba, int size), {
  var screen = Module.korvanixScreen;
  if (!screen) {
    var canvas = document.getElementById('screen');
    var context = canvas.getContext('2d', {alpha : false});
    // One ImageData for the whole session: a frame allocates nothing.
    screen = Module.korvanixScreen = {context : context, image : context.createImageData(240, 320)};
  }
  screen.image.data.set(HEAPU8.subarray(rgba, rgba + size));
  screen.context.putImageData(screen.image, 0, 0);
  // The frame loop rests while this stands still.
  Module.korvanixPresents = (Module.korvanixPresents || 0) + 1;
  if (!Module.korvanixFirstFrameMs) {
    Module.korvanixFirstFrameMs = performance.now();
    // The game's other pages before the sound: a tap waits for them.
    if (Module._korvanix_late_pages_fetch) Module._korvanix_late_pages_fetch();
    if (Module.korvanixAudio && Module.korvanixAudio.load) Module.korvanixAudio.load();
    if (Module.korvanixFirstFrame) Module.korvanixFirstFrame();
  }
});

// Fetches the background loop from beside the page and decodes it. The
// file holds the loop between a lead-in and a run-out: it plays from
// `start` seconds and loops over `length` seconds from there.
EM_JS(void, korvanix_js_audio_setup, (const char* fileName, double start, double length), {
  var audio = Module.korvanixAudio = {
    context : null,
    buffer : null,
    source : null,
    wanted : false,
    loopStart : start,
    loopEnd : start + length,
    asleep : false,
    loading : false
  };
  audio.play = function() {
    if (audio.source) {
      audio.source.stop();
      audio.source.disconnect();
      audio.source = null;
    }
    if (!audio.wanted || !audio.buffer) return;
    var source = audio.context.createBufferSource();
    source.buffer = audio.buffer;
    source.loop = true;
    source.loopStart = audio.loopStart;
    source.loopEnd = audio.loopEnd;
    source.connect(audio.gain);
    source.start(0, audio.loopStart);
    audio.source = source;
  };
  // Browsers keep a page silent until the player touches it: the context
  // starts suspended and is resumed by the first press or release.
  audio.resume = function() {
    if (audio.context && audio.context.state == 'suspended' && !audio.asleep) {
      audio.context.resume();
    }
  };
  // Made, and the sound fetched, once the first frame is on the canvas: a
  // browser may take most of a second to open its audio output, and the
  // first frame should share neither that wait nor the line with the sound.
  // Module.korvanixSoundLoad settles once the bytes are in, or are not coming.
  var file = audio.file = UTF8ToString(fileName);
  audio.load = function() {
    if (audio.loading) return;
    audio.loading = true;
    var AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) return;
    try {
      audio.context = new AudioContextClass();
    } catch (e) {
      return;
    }
    if (audio.asleep) audio.context.suspend();
    // The player's volume, beside the game's own sound switch.
    audio.gain = audio.context.createGain();
    audio.gain.gain.value = Module.korvanixVolume ? Module.korvanixVolume() / 100 : 1;
    audio.gain.connect(audio.context.destination);
    [ 'pointerup', 'touchend', 'keydown' ].forEach(
        function(name) { document.addEventListener(name, audio.resume, true); });
    Module.korvanixSoundLoad =
        fetch(file)
            .then(function(response) {
              if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
              return response.arrayBuffer();
            })
            .then(function(bytes) {
              // The callback form: older Safari has no promise from decodeAudioData.
              audio.context.decodeAudioData(
                  bytes,
                  function(buffer) {
                    audio.buffer = buffer;
                    audio.play();
                  },
                  function(error) {
                    console.warn('korvanix: the background sound did not decode: ' + error);
                  });
            })
            .catch(function(error) { console.warn('korvanix: no background sound: ' + error); });
  };
  if (Module.korvanixFirstFrameMs) audio.load();
});

EM_JS(void, korvanix_js_audio_play, (int wanted), {
  var audio = Module.korvanixAudio;
  if (!audio) return;
  audio.wanted = !!wanted;
  if (audio.context) audio.play();
});

// The page's volume control moves by `step` percent.
EM_JS(void, korvanix_js_volume_step, (int step), {
  if (Module.korvanixStepVolume) Module.korvanixStepVolume(step);
});

EM_JS(void, korvanix_js_audio_resume, (), {
  if (Module.korvanixAudio) Module.korvanixAudio.resume();
});

// A hidden page is silent; shown again, it sounds as before.
EM_JS(void, korvanix_js_audio_sleep, (int asleep), {
  var audio = Module.korvanixAudio;
  if (!audio) return;
  audio.asleep = !!asleep;
  if (!audio.context) return;
  if (asleep) {
    if (audio.context.state == 'running') audio.context.suspend();
  } else {
    audio.resume();
  }
});

// The page's line beside the canvas for what the player must know.
EM_JS(void, korvanix_js_show_save_note, (const char* text), {
  if (Module.korvanixShowLine) Module.korvanixShowLine('save-note', UTF8ToString(text));
});

// A save that worked makes an earlier failure's line untrue: it goes.
EM_JS(void, korvanix_js_hide_save_note, (), {
  if (Module.korvanixHideLine) Module.korvanixHideLine('save-note');
});

// Whatever may have cleared the canvas asks for the next frame to be drawn
// whole, though it did not change.
EM_JS(void, korvanix_js_watch_canvas, (), {
  var again = function() {
    if (Module._korvanix_present_again) Module._korvanix_present_again();
  };
  var canvas = document.getElementById('screen');
  if (canvas) canvas.addEventListener('contextrestored', again);
  window.addEventListener('resize', again);
  window.addEventListener('pageshow', again);
  document.addEventListener('visibilitychange', again);
});

EM_JS(int, korvanix_js_page_hidden, (), { return document.hidden ? 1 : 0; });

// Writes the in-memory profile folder through to IndexedDB (the page's
// store, made when the folder is mounted, does it one round at a time).
EM_JS(void, korvanix_js_persist, (), {
  if (Module.korvanixStore && Module.korvanixStore.persist) Module.korvanixStore.persist();
});

// The handheld switched off: a dark screen.
EM_JS(void, korvanix_js_dark_screen, (), {
  var canvas = document.getElementById('screen');
  if (!canvas) return;
  var context = canvas.getContext('2d', {alpha : false});
  context.fillStyle = '#000';
  context.fillRect(0, 0, canvas.width, canvas.height);
});

namespace korvanix::web {

namespace {

WebPlatform* current = nullptr;

// A volume key moves the page's volume this many percent, as in the window.
constexpr int VOLUME_STEP = 10;

void press(double cssX, double cssY) {
  double width = 0;
  double height = 0;
  if (emscripten_get_element_css_size("#screen", &width, &height) != EMSCRIPTEN_RESULT_SUCCESS) {
    return;
  }
  int x = 0;
  int y = 0;
  if (current != nullptr && screenPosition(cssX, cssY, width, height, x, y)) {
    current->stylusDown(x, y);
  }
}

EM_BOOL onMouseDown(int /*type*/, const EmscriptenMouseEvent* event, void* /*user*/) {
  korvanix_js_audio_resume();
  if (event->button != 0) return EM_FALSE;  // the stylus is the main button only
  press(event->targetX, event->targetY);
  return EM_TRUE;
}

// Handled, so the browser neither scrolls nor makes a mouse press of it too.
EM_BOOL onTouchStart(int /*type*/, const EmscriptenTouchEvent* event, void* /*user*/) {
  korvanix_js_audio_resume();
  for (int i = 0; i < event->numTouches; ++i) {
    const EmscriptenTouchPoint& touch = event->touches[i];
    if (touch.isChanged) press(touch.targetX, touch.targetY);
  }
  return EM_TRUE;
}

// A finger's lift is handled too, so no browser makes a click or a mouse
// press of the touch afterwards, nor a zoom of two quick taps.
EM_BOOL onTouchEnd(int /*type*/, const EmscriptenTouchEvent* /*event*/, void* /*user*/) {
  return EM_TRUE;
}

// Keys with Ctrl, Alt or Meta are the browser's own.
EM_BOOL onKeyDown(int /*type*/, const EmscriptenKeyboardEvent* event, void* /*user*/) {
  if (current == nullptr || event->ctrlKey || event->altKey || event->metaKey) return EM_FALSE;
  return current->keyDown(event->key, event->repeat != 0) ? EM_TRUE : EM_FALSE;
}

// Whether two frames hold the same pixels, eight bytes at a time: the
// page's libc compares byte by byte, which every still frame paid for.
bool sameFrame(const std::uint16_t* a, const std::uint16_t* b, std::size_t bytes) {
  const auto* left = reinterpret_cast<const unsigned char*>(a);
  const auto* right = reinterpret_cast<const unsigned char*>(b);
  std::size_t at = 0;
  for (; at + 8 <= bytes; at += 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, left + at, 8);
    std::memcpy(&y, right + at, 8);
    if (x != y) return false;
  }
  return std::memcmp(left + at, right + at, bytes - at) == 0;
}

}  // namespace

bool screenPosition(double cssX, double cssY, double cssWidth, double cssHeight, int& x, int& y) {
  if (!(cssWidth > 0) || !(cssHeight > 0)) return false;
  const double column = std::floor(cssX * SCREEN_WIDTH / cssWidth);
  const double row = std::floor(cssY * SCREEN_HEIGHT / cssHeight);
  if (!(column >= 0 && column < SCREEN_WIDTH && row >= 0 && row < SCREEN_HEIGHT)) return false;
  x = static_cast<int>(column);
  y = static_cast<int>(row);
  return true;
}

WebPlatform::WebPlatform() {
  current = this;
  if (korvanix_js_page_hidden() != 0) setHidden(true);
}

std::uint32_t WebPlatform::tickMs() {
  // Milliseconds the page has been open and shown, wrapping as the
  // handheld's count does.
  const double now = clockStopped() ? stoppedSinceMs_ : emscripten_get_now();
  lastReadMs_ = now;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now - asleepMs_));
}

std::uint32_t WebPlatform::peekTickMs() const {
  const double now = clockStopped() ? stoppedSinceMs_ : emscripten_get_now();
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now - asleepMs_));
}

void WebPlatform::setHidden(bool hidden) {
  if (hidden == hidden_) return;
  const bool wasStopped = clockStopped();
  hidden_ = hidden;
  clockStoppedOrGoes(wasStopped);
  korvanix_js_audio_sleep(hidden ? 1 : 0);
}

void WebPlatform::holdClock(bool held) {
  if (held == held_) return;
  const bool wasStopped = clockStopped();
  held_ = held;
  clockStoppedOrGoes(wasStopped);
}

void WebPlatform::clockStoppedOrGoes(bool wasStopped) {
  const bool stopped = clockStopped();
  if (stopped == wasStopped) return;
  const double now = emscripten_get_now();
  if (stopped) {
    // The game saw nothing after its last reading: the kept play ends there,
    // and so does the play that goes on when the clock goes again.
    stoppedSinceMs_ = lastReadMs_ >= 0 && lastReadMs_ <= now ? lastReadMs_ : now;
  } else if (now > stoppedSinceMs_) {
    asleepMs_ += now - stoppedSinceMs_;
  }
}

void WebPlatform::spinUntil(std::uint32_t startMs, std::uint32_t waitMs) {
  // Waiting is no reading of the game's: the clock a hidden page stops at
  // stays the one the game last read.
  while (peekTickMs() - startMs < waitMs) {
  }
}

bool WebPlatform::createWindow(const char* title, WindowProcedure /*procedure*/) {
  if (title != nullptr) korvanix_js_set_title(title);
  // Each run switched on makes its window again; the page's listeners are
  // added once, or every press would come as two taps.
  if (listening_) return true;
  listening_ = true;
  emscripten_set_mousedown_callback("#screen", nullptr, EM_TRUE, onMouseDown);
  emscripten_set_touchstart_callback("#screen", nullptr, EM_TRUE, onTouchStart);
  emscripten_set_touchend_callback("#screen", nullptr, EM_TRUE, onTouchEnd);
  korvanix_js_watch_canvas();
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, onKeyDown);
  return true;
}

void WebPlatform::present(const std::uint16_t* pixels) {
  ++framesOffered_;
  const std::size_t bytes = shown_.size() * sizeof(shown_[0]);
  if (!presentAgain_ && sameFrame(shown_.data(), pixels, bytes)) return;
  presentAgain_ = false;
  std::memcpy(shown_.data(), pixels, bytes);
  for (std::size_t i = 0; i < static_cast<std::size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT; ++i) {
    platform::widen565(pixels[i], &rgba_[i * 4]);
    rgba_[i * 4 + 3] = 255;
  }
  korvanix_js_present(rgba_.data(), static_cast<int>(rgba_.size()));
  ++framesPresented_;
}

void WebPlatform::startLoopingSound() {
  static bool setUp = false;
  if (!setUp) {
    setUp = true;
    korvanix_js_audio_setup(res::SOUND_FILE_NAME,
                            static_cast<double>(res::SOUND_LOOP_START) / res::SOUND_RATE,
                            static_cast<double>(res::SOUND_LOOP_SAMPLES) / res::SOUND_RATE);
  }
  soundWanted_ = true;
  korvanix_js_audio_play(1);
}

void WebPlatform::stopSound() {
  soundWanted_ = false;
  korvanix_js_audio_play(0);
}

std::string WebPlatform::defaultProfilePath() {
  return std::string(WEB_PROFILE_FOLDER) + "/" + platform::PROFILE_FILE_NAME;
}

void WebPlatform::profileWritten() {
  korvanix_js_hide_save_note();
  korvanix_js_persist();
}

void WebPlatform::profileNotSaved(const std::string& message) {
  Platform::profileNotSaved(message);
  korvanix_js_show_save_note(message.c_str());
}

void WebPlatform::storeFolder() {
  korvanix_js_persist();
}

void WebPlatform::switchOff(void (*wake)()) {
  wake_ = wake;
  stopSound();
  korvanix_js_dark_screen();
}

void WebPlatform::switchOn() {
  wake_ = nullptr;
  presentAgain_ = true;
}

void WebPlatform::stylusDown(int x, int y) {
  ++stylusDowns_;
  // Switched off, a tap switches on and is no tap of the game's.
  if (wake_ != nullptr) {
    wake_();
    return;
  }
  postMessage(Message{
      MessageKind::StylusDown, 0,
      platform::packPosition(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y))});
}

bool WebPlatform::keyDown(const char* key, bool repeat) {
  // The player's volume, not the game's: no tap, on any page.
  if (std::strcmp(key, "-") == 0 || std::strcmp(key, "=") == 0 || std::strcmp(key, "+") == 0) {
    korvanix_js_volume_step(key[0] == '-' ? -VOLUME_STEP : VOLUME_STEP);
    return true;
  }
  // Switched off, any key switches on, and is still the browser's.
  if (wake_ != nullptr) {
    if (!repeat) wake_();
    return false;
  }
  // The board's keys mean nothing on the title and game-over pages, where
  // any tap would start or leave a page.
  if (!app::app.running || app::app.screenState != app::SCREEN_PLAYING) return false;
  res::Point point{};
  if (std::strcmp(key, "F1") == 0) {
    point = res::HELP_KEY_POINT;
  } else if (key[0] == '\0' || key[1] != '\0' || !res::boardKeyPoint(key[0], point)) {
    return false;
  }
  // A key held down taps once, as in the window.
  if (!repeat) stylusDown(point.x, point.y);
  return true;
}

}  // namespace korvanix::web
