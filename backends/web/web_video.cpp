// A replay made into a video's frames in the page: for each 60th of a
// second, the game frame on screen then and whether the sound played, cut
// by the replay's recorded clock as the headless exporter cuts it. The
// replay runs in batches between the page's own turns: around each batch
// its state and the page's are swapped, so whatever the page does meanwhile
// (a pass, a dump, a kept play) sees its own game, never the replay's.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/snapshot.hpp"
#include "platform/platform.hpp"
#include "replay/play_timeline.hpp"
#include "replay/replay_file.hpp"
#include "res/layout.hpp"

namespace {

using namespace korvanix;

constexpr std::uint64_t VIDEO_RATE = 60;
constexpr std::size_t FRAME_PIXELS =
    static_cast<std::size_t>(res::SCREEN_WIDTH) * res::SCREEN_HEIGHT;
// The page asks for a few frames at a time, so that it stays responsive.
constexpr int MOST_FRAMES_A_BATCH = 16;
// As the page's watching: an hour of play takes under 100 KB.
constexpr std::size_t LARGEST_REPLAY_BYTES = std::size_t{4} << 20;

struct Export {
  replay::Replay recording;
  replay::PlayTimeline timeline;
  replay::PlayFrames frames;
  // The replay's game between batches, and the backend it runs on.
  app::GameSnapshot state;
  platform::Platform* system = nullptr;
  std::uint64_t count = 0;
  std::uint64_t next = 0;
  std::vector<std::uint16_t> pixels;
  std::vector<std::uint8_t> flags;
};

Export* current = nullptr;
std::string text;
std::string error;

// The page's game set aside while the replay's is in, and put back.
class PageAside {
 public:
  PageAside() : system_(platform::installedSystem()) { app::takeSnapshot(page_); }
  bool putBack() {
    const bool ok = app::restoreSnapshot(page_, error);
    platform::setSystem(system_);
    return ok;
  }

 private:
  app::GameSnapshot page_;
  platform::Platform* system_;
};

void keepReplayState(Export& from) {
  app::takeSnapshot(from.state);
  from.system = platform::installedSystem();
}

bool bringReplayState(Export& to) {
  if (!app::restoreSnapshot(to.state, error)) return false;
  platform::setSystem(to.system);
  return true;
}

void endExport() {
  if (current == nullptr) return;
  std::unique_ptr<Export> ending(current);
  current = nullptr;
  PageAside page;
  // The replay's shut-down runs on its own game; should that game not come
  // back, the replay is let go without one rather than run on the page's.
  if (bringReplayState(*ending)) {
    ending->frames.finish();
  } else {
    (void)ending.release();
  }
  page.putBack();
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE char* korvanix_video_text(int size) {
  text.assign(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
  return text.data();
}

// Reads and times the replay korvanix_video_text took: the number of frames,
// or -1 with the reason for the player.
EMSCRIPTEN_KEEPALIVE int korvanix_video_begin() {
  endExport();
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  if (!app::recordBuilt()) {
    error = "The game has not started yet.";
    return -1;
  }
  if (text.size() > LARGEST_REPLAY_BYTES) {
    error = "This file is too large to be a replay.";
    return -1;
  }
  auto made = std::make_unique<Export>();
  replay::ReplayError damage;
  if (!replay::parseReplay(text, made->recording, damage)) {
    error = "This is no replay (line " + std::to_string(damage.line) + "): " + damage.message + ".";
    return -1;
  }
  PageAside page;
  std::string why;
  const bool timed = replay::timePlay(made->recording, made->timeline, why);
  const bool started = timed && made->frames.start(made->recording, made->timeline, 0, why);
  if (started) keepReplayState(*made);
  const bool back = page.putBack();
  const bool shown = started && made->timeline.lengthMs() > 0;
  if (!back || !shown) {
    if (!back) {
      error = "The game could not be put back: " + error;
    } else {
      error = why.empty() ? std::string("This replay holds nothing to show.")
                          : "This replay cannot be made a video: it " + why + ".";
    }
    // A replay started is shut down on its own game, as at any end.
    if (started) {
      const std::string said = error;
      current = made.release();
      endExport();
      error = said;
    }
    return -1;
  }
  made->count = (made->timeline.lengthMs() * VIDEO_RATE + 999) / 1000;
  current = made.release();
  return static_cast<int>(current->count);
}

EMSCRIPTEN_KEEPALIVE double korvanix_video_length_ms() {
  return current != nullptr ? static_cast<double>(current->timeline.lengthMs()) : 0.0;
}

// The sound's changes in time order, one at a time: the moment in ms times
// two, plus one where it starts; -1 past the last.
EMSCRIPTEN_KEEPALIVE double korvanix_video_sound(int index) {
  if (current == nullptr || index < 0 ||
      static_cast<std::size_t>(index) >= current->timeline.sound.size()) {
    return -1;
  }
  const replay::SoundChange& change = current->timeline.sound[static_cast<std::size_t>(index)];
  return static_cast<double>(change.atMs) * 2 + (change.on ? 1 : 0);
}

EMSCRIPTEN_KEEPALIVE const char* korvanix_video_error() {
  return error.c_str();
}

// The next `count` frames (fewer past the end), or nullptr with the reason.
EMSCRIPTEN_KEEPALIVE const std::uint16_t* korvanix_video_frames(int count) {
  if (current == nullptr) {
    error = "No video is being made.";
    return nullptr;
  }
  Export& made = *current;
  const auto wanted = static_cast<std::size_t>(count < 1                     ? 1
                                               : count > MOST_FRAMES_A_BATCH ? MOST_FRAMES_A_BATCH
                                                                             : count);
  made.pixels.resize(wanted * FRAME_PIXELS);
  made.flags.assign(wanted, 0);
  PageAside page;
  if (!bringReplayState(made)) {
    page.putBack();
    return nullptr;
  }
  for (std::size_t i = 0; i < wanted && made.next < made.count; ++i, ++made.next) {
    const std::uint64_t ms = made.next * 1000 / VIDEO_RATE;
    bool fresh = false;
    const std::uint16_t* frame = made.frames.frameAt(ms, fresh);
    std::copy(frame, frame + FRAME_PIXELS,
              made.pixels.begin() + static_cast<std::ptrdiff_t>(i * FRAME_PIXELS));
    made.flags[i] =
        static_cast<std::uint8_t>((fresh ? 1 : 0) | (made.timeline.soundOnAt(ms) ? 2 : 0));
  }
  keepReplayState(made);
  if (!page.putBack()) return nullptr;
  return made.pixels.data();
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* korvanix_video_flags() {
  return current != nullptr ? current->flags.data() : nullptr;
}

EMSCRIPTEN_KEEPALIVE void korvanix_video_end() {
  endExport();
}

}  // extern "C"
