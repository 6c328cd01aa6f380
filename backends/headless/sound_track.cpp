#include "backends/headless/sound_track.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "backends/shared/sound_decoder.hpp"
#include "res/sound_loop.hpp"

namespace korvanix::headless {

namespace {

// Each side of a sample: enough for the loop's few kHz of content.
constexpr int HALF_TAPS = 16;

double windowedSinc(double x) {
  if (std::abs(x) >= HALF_TAPS) return 0.0;
  const double window = 0.42 + 0.5 * std::cos(std::numbers::pi * x / HALF_TAPS) +
                        0.08 * std::cos(2.0 * std::numbers::pi * x / HALF_TAPS);
  if (x == 0.0) return 1.0;
  return std::sin(std::numbers::pi * x) / (std::numbers::pi * x) * window;
}

}  // namespace

std::vector<std::int16_t> resampleLoop(const std::vector<std::int16_t>& loop, int rate) {
  if (loop.empty()) return {};
  // Output n sits at input n * up / down; both in lowest terms, so the
  // phases repeat every `up` samples and are worked out once.
  const std::int64_t divisor = std::gcd(rate, TRACK_RATE);
  const std::int64_t up = rate / divisor;
  const std::int64_t down = TRACK_RATE / divisor;
  const auto length = static_cast<std::int64_t>(loop.size());
  const std::int64_t outLength = length * down / up;
  // Upsampling keeps the input's band; downsampling narrows the filter.
  const double cutoff = std::min(1.0, static_cast<double>(TRACK_RATE) / rate);
  std::vector<std::vector<double>> phases(static_cast<std::size_t>(down));
  for (std::int64_t phase = 0; phase < down; ++phase) {
    const double fraction = static_cast<double>(phase * up % down) / static_cast<double>(down);
    auto& taps = phases[static_cast<std::size_t>(phase)];
    for (int k = -HALF_TAPS + 1; k <= HALF_TAPS; ++k) {
      taps.push_back(cutoff * windowedSinc(cutoff * (fraction - k)));
    }
  }
  std::vector<std::int16_t> out(static_cast<std::size_t>(outLength));
  for (std::int64_t n = 0; n < outLength; ++n) {
    const std::int64_t base = n * up / down;
    const auto& taps = phases[static_cast<std::size_t>(n % down)];
    double sum = 0.0;
    for (int k = -HALF_TAPS + 1; k <= HALF_TAPS; ++k) {
      const std::int64_t at = ((base + k) % length + length) % length;
      sum += taps[static_cast<std::size_t>(k + HALF_TAPS - 1)] * loop[static_cast<std::size_t>(at)];
    }
    out[static_cast<std::size_t>(n)] =
        static_cast<std::int16_t>(std::clamp(std::lround(sum), -32768L, 32767L));
  }
  return out;
}

bool SoundTrack::load(std::string& error) {
  std::vector<std::int16_t> loop;
  if (!shared::backgroundLoop(loop, error)) return false;
  loop_ = resampleLoop(loop, res::SOUND_RATE);
  return true;
}

void SoundTrack::render(const std::vector<SoundChange>& sound, std::uint64_t first,
                        std::size_t count, std::int16_t* out) const {
  constexpr std::uint64_t PER_MS = TRACK_RATE / 1000;
  for (std::size_t i = 0; i < count;) {
    const std::uint64_t at = first + i;
    // The last change at or before this sample, and the next after it.
    auto next = std::upper_bound(sound.begin(), sound.end(), at,
                                 [&](std::uint64_t sample, const SoundChange& change) {
                                   return sample < change.atMs * PER_MS;
                                 });
    std::size_t run = count - i;
    if (next != sound.end()) run = std::min<std::uint64_t>(run, next->atMs * PER_MS - at);
    if (next == sound.begin() || !std::prev(next)->on || loop_.empty()) {
      std::fill(out + i, out + i + run, std::int16_t{0});
    } else {
      std::uint64_t position = (at - std::prev(next)->atMs * PER_MS) % loop_.size();
      for (std::size_t j = 0; j < run; ++j) {
        out[i + j] = loop_[position];
        if (++position == loop_.size()) position = 0;
      }
    }
    i += run;
  }
}

bool soundHeard(const std::vector<SoundChange>& sound, std::uint64_t fromMs, std::uint64_t toMs) {
  bool on = false;
  for (const SoundChange& change : sound) {
    if (change.atMs >= toMs) break;
    if (change.atMs > fromMs && on) return true;
    on = change.on;
  }
  return on;
}

}  // namespace korvanix::headless
