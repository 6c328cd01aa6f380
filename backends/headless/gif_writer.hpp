// A moving picture of a play with giflib: each picture the changed part of
// the screen only, in the game's own colours (those that appear, exactly),
// scaled by a whole number with no smoothing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct GifFileType;

namespace korvanix::headless {

class GifWriter {
 public:
  GifWriter(int scale, std::string& bytes) : scale_(scale), bytes_(bytes) {}
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // A 240 x 320 RGB565 frame shown for `centiseconds`; false with the reason.
  bool add(const std::uint16_t* pixels, std::uint32_t centiseconds, std::string& error);
  bool finish(std::string& error);

 private:
  bool start(const std::uint16_t* pixels, std::string& error);

  int scale_;
  std::string& bytes_;
  GifFileType* gif_ = nullptr;
  std::vector<std::uint16_t> previous_;
  std::vector<std::uint16_t> global_;  // the first frame's colours, sorted
};

}  // namespace korvanix::headless
