#include "backends/headless/vp9_encoder.hpp"

#include <vpx/vp8cx.h>

#include "backends/headless/video_export.hpp"
#include "platform/rgb565.hpp"
#include "res/layout.hpp"

namespace korvanix::headless {

namespace {

constexpr int WIDTH = res::SCREEN_WIDTH;
constexpr int HEIGHT = res::SCREEN_HEIGHT;
// VP9's quantizer, 0 to 63: sharp text on the board, small files.
constexpr int QUALITY_LEVEL = 30;
// A key frame at least every ten seconds: a player seeks quickly enough,
// and the map in a key frame costs some 70 KB at 2x.
constexpr unsigned KEY_FRAME_EVERY = 10 * VIDEO_RATE;

}  // namespace

YuvTables::YuvTables() : y(65536), u(65536), v(65536) {
  for (std::uint32_t pixel = 0; pixel < 65536; ++pixel) {
    std::uint8_t rgb[3];
    platform::widen565(static_cast<std::uint16_t>(pixel), rgb);
    const double r = rgb[0], g = rgb[1], b = rgb[2];
    // BT.601 in studio range, the colours VP9 players assume.
    y[pixel] = static_cast<std::uint8_t>(16.5 + (65.481 * r + 128.553 * g + 24.966 * b) / 255);
    u[pixel] = static_cast<std::uint8_t>(128.5 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255);
    v[pixel] = static_cast<std::uint8_t>(128.5 + (112.0 * r - 93.786 * g - 18.214 * b) / 255);
  }
}

Vp9Encoder::~Vp9Encoder() {
  if (image_ != nullptr) vpx_img_free(image_);
  if (open_) vpx_codec_destroy(&codec_);
}

bool Vp9Encoder::open(int scale, bool lossless, std::string& error) {
  scale_ = scale;
  lossless_ = lossless;
  width_ = WIDTH * scale;
  height_ = HEIGHT * scale;
  vpx_codec_enc_cfg_t config{};
  if (vpx_codec_enc_config_default(vpx_codec_vp9_cx(), &config, 0) != VPX_CODEC_OK) {
    error = "libvpx has no VP9 encoder";
    return false;
  }
  config.g_w = static_cast<unsigned>(width_);
  config.g_h = static_cast<unsigned>(height_);
  config.g_timebase = {1, VIDEO_RATE};
  config.g_threads = 2;
  config.g_lag_in_frames = 0;
  // Lossless keeps red, green and blue whole: 4:4:4, profile 1.
  config.g_profile = lossless ? 1 : 0;
  // Constant quality: a still board costs next to nothing, a busy one
  // what it needs.
  config.rc_end_usage = VPX_Q;
  config.kf_mode = VPX_KF_AUTO;
  config.kf_max_dist = KEY_FRAME_EVERY;
  if (vpx_codec_enc_init(&codec_, vpx_codec_vp9_cx(), &config, 0) != VPX_CODEC_OK) {
    error = std::string("cannot start the VP9 encoder: ") + vpx_codec_error(&codec_);
    return false;
  }
  open_ = true;
  // The realtime settings: an hour encodes in minutes on two cores.
  vpx_codec_control(&codec_, VP8E_SET_CPUUSED, 8);
  vpx_codec_control(&codec_, VP9E_SET_ROW_MT, 1);
  vpx_codec_control(&codec_, VP9E_SET_TILE_COLUMNS, 1);
  vpx_codec_control(&codec_, VP9E_SET_LOSSLESS, lossless ? 1 : 0);
  if (!lossless) vpx_codec_control(&codec_, VP8E_SET_CQ_LEVEL, QUALITY_LEVEL);
  if (lossless) {
    vpx_codec_control(&codec_, VP9E_SET_COLOR_SPACE, VPX_CS_SRGB);
    vpx_codec_control(&codec_, VP9E_SET_COLOR_RANGE, VPX_CR_FULL_RANGE);
  }
  image_ = vpx_img_alloc(nullptr, lossless ? VPX_IMG_FMT_I444 : VPX_IMG_FMT_I420,
                         static_cast<unsigned>(width_), static_cast<unsigned>(height_), 16);
  if (image_ == nullptr) {
    error = "out of memory";
    return false;
  }
  image_->cs = lossless ? VPX_CS_SRGB : VPX_CS_BT_601;
  image_->range = lossless ? VPX_CR_FULL_RANGE : VPX_CR_STUDIO_RANGE;
  if (!lossless) tables_ = std::make_unique<YuvTables>();
  return true;
}

void Vp9Encoder::load(const std::uint16_t* pixels) {
  auto plane = [&](int index) { return image_->planes[index]; };
  auto stride = [&](int index) { return image_->stride[index]; };
  for (int y = 0; y < height_; ++y) {
    const std::uint16_t* row = pixels + (y / scale_) * WIDTH;
    std::uint8_t* p0 = plane(0) + y * stride(0);
    if (lossless_) {
      // Green in the first plane, blue and red in the others.
      std::uint8_t* p1 = plane(1) + y * stride(1);
      std::uint8_t* p2 = plane(2) + y * stride(2);
      for (int x = 0; x < width_; ++x) {
        std::uint8_t rgb[3];
        platform::widen565(row[x / scale_], rgb);
        p0[x] = rgb[1];
        p1[x] = rgb[2];
        p2[x] = rgb[0];
      }
    } else {
      for (int x = 0; x < width_; ++x) p0[x] = tables_->y[row[x / scale_]];
    }
  }
  if (lossless_) return;
  // Each chroma sample the pixel under its top left corner: no smoothing.
  const int chromaWidth = (width_ + 1) / 2;
  const int chromaHeight = (height_ + 1) / 2;
  for (int y = 0; y < chromaHeight; ++y) {
    const std::uint16_t* row = pixels + (2 * y / scale_) * WIDTH;
    std::uint8_t* p1 = plane(1) + y * stride(1);
    std::uint8_t* p2 = plane(2) + y * stride(2);
    for (int x = 0; x < chromaWidth; ++x) {
      const std::uint16_t pixel = row[2 * x / scale_];
      p1[x] = tables_->u[pixel];
      p2[x] = tables_->v[pixel];
    }
  }
}

bool Vp9Encoder::encode(bool end, std::uint64_t index,
                        const std::function<bool(const vpx_codec_cx_pkt_t&)>& out,
                        std::string& error) {
  if (vpx_codec_encode(&codec_, end ? nullptr : image_, static_cast<vpx_codec_pts_t>(index), 1, 0,
                       VPX_DL_REALTIME) != VPX_CODEC_OK) {
    error = std::string("VP9 encoding failed: ") + vpx_codec_error(&codec_);
    return false;
  }
  vpx_codec_iter_t iterator = nullptr;
  while (const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(&codec_, &iterator)) {
    if (packet->kind == VPX_CODEC_CX_FRAME_PKT && !out(*packet)) return false;
  }
  return true;
}

}  // namespace korvanix::headless
