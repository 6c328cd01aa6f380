// Game frames as VP9 pictures: the screen's RGB565 pixels scaled by a
// whole number, as BT.601 YUV (4:2:0, each chroma sample the pixel under
// its corner: no smoothing) or, lossless, as green, blue and red planes.
#pragma once
#include <vpx/vpx_encoder.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvanix::headless {

// What each RGB565 colour is in studio-range BT.601.
struct YuvTables {
  std::vector<std::uint8_t> y, u, v;
  YuvTables();
};

class Vp9Encoder {
 public:
  Vp9Encoder() = default;
  Vp9Encoder(const Vp9Encoder&) = delete;
  Vp9Encoder& operator=(const Vp9Encoder&) = delete;
  ~Vp9Encoder();

  // False with the reason.
  bool open(int scale, bool lossless, std::string& error);
  // The game frame the next encode() encodes.
  void load(const std::uint16_t* pixels);
  // Encodes the loaded picture as frame `index` (with `end`, nothing: the
  // encoder's last packets), handing each packet to `out`.
  bool encode(bool end, std::uint64_t index,
              const std::function<bool(const vpx_codec_cx_pkt_t&)>& out, std::string& error);
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  vpx_codec_ctx_t codec_{};
  bool open_ = false;
  vpx_image_t* image_ = nullptr;
  int scale_ = 1;
  bool lossless_ = false;
  int width_ = 0;
  int height_ = 0;
  std::unique_ptr<YuvTables> tables_;
};

}  // namespace korvanix::headless
