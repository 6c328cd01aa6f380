// The background sound of a play as the player heard it: the loop from its
// start each time the game started it, silence while it was stopped, at
// 48 kHz for an Opus track.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "replay/play_timeline.hpp"

namespace korvanix::headless {

using replay::SoundChange;

inline constexpr int TRACK_RATE = 48000;

class SoundTrack {
 public:
  // Decodes the loop; false with the reason.
  bool load(std::string& error);
  // The loop alone, at TRACK_RATE.
  const std::vector<std::int16_t>& loop() const { return loop_; }
  // Samples [first, first + count) of the play, counted at TRACK_RATE from
  // its start, under the changes in `sound` (in time order).
  void render(const std::vector<SoundChange>& sound, std::uint64_t first, std::size_t count,
              std::int16_t* out) const;

 private:
  std::vector<std::int16_t> loop_;
};

// Whether the sound plays at some moment in [fromMs, toMs).
bool soundHeard(const std::vector<SoundChange>& sound, std::uint64_t fromMs, std::uint64_t toMs);

// Resamples a loop recorded at `rate` to TRACK_RATE, going round its end
// so that the join stays seamless.
std::vector<std::int16_t> resampleLoop(const std::vector<std::int16_t>& loop, int rate);

}  // namespace korvanix::headless
