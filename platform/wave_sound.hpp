// Sound through the system itself, where no sound library is there
// (Windows): an MP3 decoded by the system's own MPEG Layer-3 codec (the
// audio compression manager's, on every Windows and in Wine) and a loop
// played by the wave device. Only platform/win32/ implements it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvanix::platform {

// Decodes a whole MP3 held in memory to mono 16-bit samples at `rate` Hz,
// the codec's delay and the encoder's padding cut off as the file's LAME
// header gives them, so the samples stand where a gapless decoder puts
// them; false with the reason in `error`.
bool decodeMp3WithSystemCodec(const std::uint8_t* data, std::size_t size, long rate,
                              std::vector<std::int16_t>& samples, std::string& error);

// One buffer of mono 16-bit samples, looped by the wave device itself. The
// device is open only while the loop plays: stopped or held, it costs
// nothing.
class WaveLoop {
 public:
  WaveLoop();
  ~WaveLoop();
  WaveLoop(const WaveLoop&) = delete;
  WaveLoop& operator=(const WaveLoop&) = delete;

  // Takes `loop` at `rate` Hz, once the device has shown it opens; false
  // with the reason.
  bool open(std::vector<std::int16_t> loop, int rate, std::string& error);
  bool ready() const;
  // From the loop's start, on and on.
  void start();
  void stop();
  // Held where it is (the device closed), and let go from there.
  void pause();
  void resume();
  // 0 to 100, linear, as the other windows' volume is.
  void setVolume(int percent);
  void close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace korvanix::platform
