#include "backends/headless/video_export.hpp"

#include <fcntl.h>
#include <opus/opus.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "app/app.hpp"
#include "backends/headless/gif_writer.hpp"
#include "backends/headless/sound_track.hpp"
#include "backends/headless/webm_writer.hpp"
#include "backends/shared/png_writer.hpp"
#include "platform/log.hpp"
#include "platform/profile_file.hpp"
#include "platform/rgb565.hpp"
#include "replay/play_timeline.hpp"
#include "res/layout.hpp"

namespace korvanix::headless {

using replay::parseMoment;
using replay::PlayFrames;
using replay::PlayTimeline;
using replay::timePlay;
using shared::writeFramePng;

namespace {

constexpr int WIDTH = res::SCREEN_WIDTH;
constexpr int HEIGHT = res::SCREEN_HEIGHT;
constexpr std::size_t FRAME_PIXELS = static_cast<std::size_t>(WIDTH) * HEIGHT;
constexpr int OPUS_FRAME = TRACK_RATE / 50;  // 20 ms
constexpr int AUDIO_BITRATE = 32'000;
// VP9's quantizer, 0 to 63: sharp text on the board, small files.
constexpr int QUALITY_LEVEL = 30;
// A key frame at least every ten seconds: a player seeks quickly enough,
// and the map in a key frame costs some 70 KB at 2x.
constexpr unsigned KEY_FRAME_EVERY = 10 * VIDEO_RATE;
// Exports of a span longer than this show how far they are.
constexpr std::uint64_t LONG_EXPORT_MS = 60'000;

int fail(int status, const std::string& path, const std::string& what) {
  std::fflush(stdout);
  platform::log("%s: %s", platform::printable(path).c_str(), what.c_str());
  return status;
}

bool endsWith(const std::string& text, const char* tail) {
  const std::size_t length = std::strlen(tail);
  return text.size() >= length && text.compare(text.size() - length, length, tail) == 0;
}

std::string secondsText(std::uint64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu.%03llu s", static_cast<unsigned long long>(ms / 1000),
                static_cast<unsigned long long>(ms % 1000));
  return text;
}

// --- the output, written beside its name and renamed at the end ---------

// The temporary being written, for the signal handler: a stopped export
// leaves nothing behind.
char temporaryName[4096];

extern "C" void removeTemporaryAndStop(int signal) {
  if (temporaryName[0] != '\0') ::unlink(temporaryName);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

constexpr std::array<int, 3> STOP_SIGNALS = {SIGINT, SIGTERM, SIGHUP};

class TemporaryOutput final : public ByteSink {
 public:
  ~TemporaryOutput() override {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
    temporaryName[0] = '\0';
    for (std::size_t i = 0; i < STOP_SIGNALS.size(); ++i) {
      if (handled_[i]) ::sigaction(STOP_SIGNALS[i], &before_[i], nullptr);
    }
  }

  bool open(const std::string& target, std::string& error) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = folder + (slash == std::string::npos ? "/." : ".") + name + ".XXXXXX";
    if (pattern.size() >= sizeof temporaryName) {
      error = "the path is too long";
      return false;
    }
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) {
      error = std::strerror(errno);
      return false;
    }
    path_ = pattern;
    target_ = target;
    std::memcpy(temporaryName, path_.c_str(), path_.size() + 1);
    // A signal the caller ignores (nohup's hang-up) stays ignored.
    for (std::size_t i = 0; i < STOP_SIGNALS.size(); ++i) {
      struct sigaction action {};
      action.sa_handler = removeTemporaryAndStop;
      sigemptyset(&action.sa_mask);
      if (::sigaction(STOP_SIGNALS[i], nullptr, &before_[i]) == 0 &&
          before_[i].sa_handler != SIG_IGN) {
        handled_[i] = ::sigaction(STOP_SIGNALS[i], &action, nullptr) == 0;
      }
    }
    return true;
  }

  bool append(std::string_view bytes) override {
    buffer_.append(bytes);
    size_ += bytes.size();
    return buffer_.size() < (1u << 20) || flush();
  }

  bool patch(std::uint64_t at, std::string_view bytes) override {
    if (!flush()) return false;
    if (::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(at)) !=
        static_cast<ssize_t>(bytes.size())) {
      reason_ = std::strerror(errno);
      return false;
    }
    return true;
  }

  std::uint64_t size() const override { return size_; }

  // Flushed to the disk, given what a new file gets under the umask, and
  // renamed over the target.
  bool commit(std::string& error) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = flush() && ::fchmod(fd_, 0666 & ~mask) == 0 && ::fsync(fd_) == 0;
    if (!ok && reason_.empty()) reason_ = std::strerror(errno);
    if (::close(fd_) != 0 && ok) {
      ok = false;
      reason_ = std::strerror(errno);
    }
    fd_ = -1;
    if (ok && ::rename(path_.c_str(), target_.c_str()) != 0) {
      ok = false;
      reason_ = std::strerror(errno);
    }
    if (ok) path_.clear();
    if (!ok) error = reason_;
    return ok;
  }

  const std::string& reason() const { return reason_; }

 private:
  bool flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        reason_ = std::strerror(n < 0 ? errno : ENOSPC);
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return true;
  }

  int fd_ = -1;
  std::array<struct sigaction, STOP_SIGNALS.size()> before_{};
  std::array<bool, STOP_SIGNALS.size()> handled_{};
  std::string path_;
  std::string target_;
  std::string buffer_;
  std::uint64_t size_ = 0;
  std::string reason_;
};

// Whether a file may be written at `path`: its folder is there (a mistyped
// folder is an error, not a tree of new folders) and what stands there may
// be replaced.
bool checkOutput(const std::string& path, std::string& error) {
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    struct stat info {};
    const bool found = ::stat(path.substr(0, slash).c_str(), &info) == 0;
    if (!found || !S_ISDIR(info.st_mode)) {
      error = std::strerror(found ? ENOTDIR : errno);
      return false;
    }
  }
  return platform::checkReplaceable(path, error);
}

// --- how far an export is ----------------------------------------------------

class Progress {
 public:
  Progress(std::string name, bool shown)
      : name_(std::move(name)),
        shown_(shown),
        terminal_(::isatty(STDERR_FILENO) == 1),
        start_(std::chrono::steady_clock::now()) {}

  void update(double fraction) {
    if (!shown_ || fraction <= 0.0) return;
    const auto now = std::chrono::steady_clock::now();
    if (terminal_) {
      if (now - last_ < std::chrono::milliseconds(250)) return;
    } else {
      // Off a terminal, a line at each quarter.
      const int quarter = static_cast<int>(fraction * 4);
      if (quarter <= quarter_ || quarter >= 4) return;
      quarter_ = quarter;
    }
    last_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const auto left = static_cast<long>(elapsed * (1.0 - fraction) / fraction + 0.5);
    std::fprintf(stderr, "%skorvanix: %s: %3d %%, %ld:%02ld left%s", terminal_ ? "\r" : "",
                 name_.c_str(), static_cast<int>(fraction * 100), left / 60, left % 60,
                 terminal_ ? "\033[K" : "\n");
    std::fflush(stderr);
    written_ = true;
  }

  void done() {
    if (written_ && terminal_) std::fputs("\r\033[K", stderr);
  }

 private:
  std::string name_;
  bool shown_;
  bool terminal_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_{};
  int quarter_ = 0;
  bool written_ = false;
};

// --- the frames on screen at given moments ----------------------------------

// Plays the replay again, drawing from the pass on screen at the first
// moment on, and hands `emit` the frame on screen at each of `count`
// moments, `at(i)` in increasing order (black before any frame). `fresh`
// says whether it differs from the one handed before.
using FrameSink = std::function<bool(std::uint64_t index, const std::uint16_t* pixels, bool fresh)>;

bool playFrames(const replay::Replay& recording, const PlayTimeline& timeline, std::uint64_t count,
                const std::function<std::uint64_t(std::uint64_t)>& at, const FrameSink& emit,
                std::string& error, bool& anyFrame) {
  replay::PlayFrames frames;
  anyFrame = false;
  if (!frames.start(recording, timeline, count > 0 ? at(0) : 0, error)) return false;
  bool ok = true;
  for (std::uint64_t next = 0; ok && next < count; ++next) {
    bool fresh = false;
    const std::uint16_t* pixels = frames.frameAt(at(next), fresh);
    ok = emit(next, pixels, fresh);
  }
  anyFrame = frames.anyFrame();
  frames.finish();
  return ok;
}

// --- VP9 ----------------------------------------------------------------------

struct YuvTables {
  std::vector<std::uint8_t> y, u, v;
  YuvTables() : y(65536), u(65536), v(65536) {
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
};

class Vp9Encoder {
 public:
  ~Vp9Encoder() {
    if (image_ != nullptr) vpx_img_free(image_);
    if (open_) vpx_codec_destroy(&codec_);
  }

  bool open(int scale, bool lossless, std::string& error) {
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

  void load(const std::uint16_t* pixels) {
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

  // Encodes the loaded picture as frame `index` (nothing: the end), handing
  // each packet to `out`.
  bool encode(bool end, std::uint64_t index,
              const std::function<bool(const vpx_codec_cx_pkt_t&)>& out, std::string& error) {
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

struct OpusCloser {
  void operator()(OpusEncoder* encoder) const { opus_encoder_destroy(encoder); }
};

// --- the exports ---------------------------------------------------------------

struct Span {
  std::uint64_t fromMs = 0;
  std::uint64_t toMs = 0;
  std::uint64_t lengthMs() const { return toMs - fromMs; }
};

int writeWebm(const VideoRequest& request, const replay::Replay& recording,
              const PlayTimeline& timeline, const Span& span, TemporaryOutput& output) {
  const std::string& out = request.outPath;
  std::string error;
  Vp9Encoder video;
  if (!video.open(request.scale, request.lossless, error)) return fail(1, out, error);
  const bool heard = soundHeard(timeline.sound, span.fromMs, span.toMs);
  SoundTrack sound;
  std::unique_ptr<OpusEncoder, OpusCloser> opus;
  opus_int32 preSkip = 0;
  if (heard) {
    if (!sound.load(error)) return fail(1, out, "cannot decode the background sound: " + error);
    int status = OPUS_OK;
    opus.reset(opus_encoder_create(TRACK_RATE, 1, OPUS_APPLICATION_AUDIO, &status));
    if (status != OPUS_OK) return fail(1, out, opus_strerror(status));
    opus_encoder_ctl(opus.get(), OPUS_SET_BITRATE(AUDIO_BITRATE));
    opus_encoder_ctl(opus.get(), OPUS_GET_LOOKAHEAD(&preSkip));
  }
  WebmWriter webm(output);
  WebmTracks tracks;
  tracks.width = video.width();
  tracks.height = video.height();
  tracks.gbr = request.lossless;
  tracks.audio = heard;
  tracks.preSkip = preSkip;
  if (!webm.begin(tracks)) return fail(1, out, "cannot write: " + output.reason());

  // The sound of the span only, then silence while the decoder catches up.
  const std::uint64_t spanSamples = span.lengthMs() * TRACK_RATE / 1000;
  const std::uint64_t audioPackets =
      heard ? (spanSamples + static_cast<std::uint64_t>(preSkip) + OPUS_FRAME - 1) / OPUS_FRAME : 0;
  std::uint64_t audioDone = 0;
  std::vector<std::int16_t> samples(OPUS_FRAME);
  std::vector<unsigned char> packet(4000);
  bool ok = true;
  auto audioUpTo = [&](std::uint64_t ms) {
    for (; ok && audioDone < audioPackets && audioDone * 20 <= ms; ++audioDone) {
      const std::uint64_t first = audioDone * OPUS_FRAME;
      std::fill(samples.begin(), samples.end(), std::int16_t{0});
      if (first < spanSamples) {
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(OPUS_FRAME, spanSamples - first));
        sound.render(timeline.sound, span.fromMs * TRACK_RATE / 1000 + first, count,
                     samples.data());
      }
      const opus_int32 size = opus_encode(opus.get(), samples.data(), OPUS_FRAME, packet.data(),
                                          static_cast<opus_int32>(packet.size()));
      if (size < 0) {
        error = std::string("Opus encoding failed: ") + opus_strerror(size);
        ok = false;
      } else {
        ok = webm.addAudio(audioDone * 20, packet.data(), static_cast<std::size_t>(size));
      }
    }
  };
  auto frameMs = [](std::uint64_t index) { return (index * 1000 + VIDEO_RATE / 2) / VIDEO_RATE; };
  auto takePackets = [&](const vpx_codec_cx_pkt_t& packet) {
    const auto index = static_cast<std::uint64_t>(packet.data.frame.pts);
    audioUpTo(frameMs(index));
    return ok &&
           webm.addVideo(frameMs(index), static_cast<const std::uint8_t*>(packet.data.frame.buf),
                         packet.data.frame.sz, (packet.data.frame.flags & VPX_FRAME_IS_KEY) != 0);
  };
  const std::uint64_t frames = (span.lengthMs() * VIDEO_RATE + 999) / 1000;
  Progress progress(platform::printable(out), span.lengthMs() > LONG_EXPORT_MS);
  bool anyFrame = false;
  const bool played = playFrames(
      recording, timeline, frames,
      [&](std::uint64_t index) { return span.fromMs + index * 1000 / VIDEO_RATE; },
      [&](std::uint64_t index, const std::uint16_t* pixels, bool fresh) {
        if (fresh) video.load(pixels);
        progress.update(static_cast<double>(index) / static_cast<double>(frames));
        return video.encode(false, index, takePackets, error) && ok;
      },
      error, anyFrame);
  ok = played && ok && video.encode(true, 0, takePackets, error);
  audioUpTo(UINT64_MAX);
  progress.done();
  if (!ok || !webm.finish(static_cast<double>(span.lengthMs()))) {
    if (error.empty()) error = output.reason();
    return fail(1, out, "the video was not written: " + error);
  }
  if (!output.commit(error)) return fail(1, out, "the video was not written: " + error);
  return 0;
}

int writeGif(const VideoRequest& request, const replay::Replay& recording,
             const PlayTimeline& timeline, const Span& span, TemporaryOutput& output) {
  const std::string& out = request.outPath;
  std::string bytes;
  std::string error;
  GifWriter gif(request.scale, bytes);
  // Pictures on a grid of GIF_STEP_MS; one that shows what the one before
  // showed only lengthens it. Delays are cut at whole centiseconds of the
  // span, so that they add up to it.
  const std::uint64_t steps = (span.lengthMs() + GIF_STEP_MS - 1) / GIF_STEP_MS;
  auto boundaryCs = [&](std::uint64_t step) {
    const std::uint64_t ms = std::min<std::uint64_t>(step * GIF_STEP_MS, span.lengthMs());
    return (ms + 5) / 10;
  };
  std::vector<std::uint16_t> held;
  std::uint64_t heldFrom = 0;
  bool ok = true;
  auto writeHeld = [&](std::uint64_t until) {
    const std::uint64_t delay = boundaryCs(until) - boundaryCs(heldFrom);
    if (!held.empty() && delay > 0)
      ok = gif.add(held.data(), static_cast<std::uint32_t>(delay), error);
  };
  bool anyFrame = false;
  const bool played = playFrames(
      recording, timeline, steps,
      [&](std::uint64_t step) { return span.fromMs + step * GIF_STEP_MS; },
      [&](std::uint64_t step, const std::uint16_t* pixels, bool fresh) {
        if (held.empty() || fresh) {
          writeHeld(step);
          held.assign(pixels, pixels + FRAME_PIXELS);
          heldFrom = step;
        }
        return ok;
      },
      error, anyFrame);
  if (played && ok) writeHeld(steps);
  if (!played || !ok || !gif.finish(error) || !output.append(bytes) || !output.commit(error)) {
    if (error.empty()) error = output.reason();
    return fail(1, out, "the picture was not written: " + error);
  }
  return 0;
}

// The recording read and timed: 0, or the exit status after its line.
int loadAndTime(const std::string& path, replay::Replay& recording, PlayTimeline& timeline) {
  replay::ReplayError damage;
  switch (replay::loadReplay(path, recording, damage)) {
    case replay::LoadResult::Loaded:
      break;
    case replay::LoadResult::Unreadable:
      return fail(1, path, damage.message);
    case replay::LoadResult::Damaged:
      std::fflush(stdout);
      platform::log("%s:%zu: %s", platform::printable(path).c_str(), damage.line,
                    damage.message.c_str());
      return 2;
  }
  std::string error;
  if (!timePlay(recording, timeline, error)) return fail(3, path, error);
  return 0;
}

}  // namespace

int exportVideo(const VideoRequest& request) {
  const std::string& out = request.outPath;
  const bool gif = endsWith(out, ".gif");
  if (!gif && !endsWith(out, ".webm")) {
    return fail(2, out, "a video is written as NAME.webm, a moving picture as NAME.gif");
  }
  replay::Replay recording;
  PlayTimeline timeline;
  std::string error;
  if (!checkOutput(out, error)) return fail(1, out, "cannot write here: " + error);
  if (const int status = loadAndTime(request.replayPath, recording, timeline); status != 0) {
    return status;
  }
  Span span{0, timeline.lengthMs()};
  if (!request.from.empty() && !parseMoment(request.from, timeline, span.fromMs, error)) {
    return fail(2, request.replayPath, "--from: " + error);
  }
  if (!request.to.empty() && !parseMoment(request.to, timeline, span.toMs, error)) {
    return fail(2, request.replayPath, "--to: " + error);
  }
  const std::string length = secondsText(timeline.lengthMs());
  if (span.fromMs >= timeline.lengthMs() || span.toMs > timeline.lengthMs()) {
    return fail(1, request.replayPath,
                "the span " + secondsText(span.fromMs) + " to " + secondsText(span.toMs) +
                    " goes past the play's end at " + length);
  }
  if (span.toMs <= span.fromMs) {
    return fail(
        1, request.replayPath,
        "the span " + secondsText(span.fromMs) + " to " + secondsText(span.toMs) + " is empty");
  }
  if (gif && span.lengthMs() > LONGEST_GIF_MS) {
    return fail(1, out,
                "a moving picture holds at most 60 s, the span is " + secondsText(span.lengthMs()) +
                    ": shorten it with --from and --to, or write a .webm");
  }
  TemporaryOutput output;
  if (!output.open(out, error)) return fail(1, out, "cannot write here: " + error);
  return gif ? writeGif(request, recording, timeline, span, output)
             : writeWebm(request, recording, timeline, span, output);
}

int shotAt(const std::string& replayPath, const std::string& moment, const std::string& outPath) {
  replay::Replay recording;
  PlayTimeline timeline;
  std::string error;
  if (!endsWith(outPath, ".png")) return fail(2, outPath, "a picture is written as NAME.png");
  if (!checkOutput(outPath, error)) return fail(1, outPath, "cannot write here: " + error);
  if (const int status = loadAndTime(replayPath, recording, timeline); status != 0) return status;
  std::uint64_t ms = 0;
  if (!parseMoment(moment, timeline, ms, error)) return fail(2, replayPath, "--shot-at: " + error);
  if (ms > timeline.lengthMs()) {
    return fail(1, replayPath,
                "the moment " + secondsText(ms) + " is past the play's end at " +
                    secondsText(timeline.lengthMs()));
  }
  std::vector<std::uint16_t> shot;
  bool anyFrame = false;
  const bool played = playFrames(
      recording, timeline, 1, [&](std::uint64_t) { return ms; },
      [&](std::uint64_t, const std::uint16_t* pixels, bool) {
        shot.assign(pixels, pixels + FRAME_PIXELS);
        return true;
      },
      error, anyFrame);
  if (!played) return fail(1, outPath, error);
  if (timeline.passAt(ms) == 0 || !anyFrame) {
    return fail(1, replayPath, "no frame is on screen yet at " + secondsText(ms));
  }
  if (!writeFramePng(outPath, shot.data(), error)) return fail(1, outPath, error);
  return 0;
}

}  // namespace korvanix::headless
