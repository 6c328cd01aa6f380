// Reads a WebM back with Debian's libwebm parser, libvpx and libopus, so
// that the video tests look at what a player would see and hear:
//
//   webm_probe FILE [MS OUT.ppm]...
//
// prints one JSON object (duration, size, frames and their times, key
// frames, the sound's RMS a second) and writes the picture shown at each
// MS (milliseconds from the start) as an RGB PPM.
#include <opus/opus.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include <webm/callback.h>
#include <webm/file_reader.h>
#include <webm/status.h>
#include <webm/webm_parser.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Packet {
  std::uint64_t track = 0;
  std::int64_t ms = 0;
  bool key = false;
  std::vector<std::uint8_t> data;
};

class Collector : public webm::Callback {
 public:
  double durationMs = -1;
  std::uint64_t videoTrack = 0, audioTrack = 0;
  std::vector<std::uint8_t> opusHead;
  std::uint64_t width = 0, height = 0;
  std::vector<Packet> packets;

  webm::Status OnInfo(const webm::ElementMetadata&, const webm::Info& info) override {
    if (info.duration.is_present()) durationMs = info.duration.value();
    return webm::Status(webm::Status::kOkCompleted);
  }
  webm::Status OnTrackEntry(const webm::ElementMetadata&, const webm::TrackEntry& entry) override {
    if (entry.codec_id.value() == "V_VP9") {
      videoTrack = entry.track_number.value();
      width = entry.video.value().pixel_width.value();
      height = entry.video.value().pixel_height.value();
    } else if (entry.codec_id.value() == "A_OPUS") {
      audioTrack = entry.track_number.value();
      opusHead = entry.codec_private.value();
    }
    return webm::Status(webm::Status::kOkCompleted);
  }
  webm::Status OnClusterBegin(const webm::ElementMetadata&, const webm::Cluster& cluster,
                              webm::Action* action) override {
    clusterMs_ = static_cast<std::int64_t>(cluster.timecode.value());
    *action = webm::Action::kRead;
    return webm::Status(webm::Status::kOkCompleted);
  }
  webm::Status OnSimpleBlockBegin(const webm::ElementMetadata&, const webm::SimpleBlock& block,
                                  webm::Action* action) override {
    current_ = {block.track_number, clusterMs_ + block.timecode, block.is_key_frame, {}};
    *action = webm::Action::kRead;
    return webm::Status(webm::Status::kOkCompleted);
  }
  webm::Status OnFrame(const webm::FrameMetadata&, webm::Reader* reader,
                       std::uint64_t* remaining) override {
    while (*remaining > 0) {
      std::uint8_t chunk[65536];
      std::uint64_t got = 0;
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(*remaining, sizeof chunk));
      const webm::Status status = reader->Read(want, chunk, &got);
      current_.data.insert(current_.data.end(), chunk, chunk + got);
      *remaining -= got;
      if (!status.completed_ok()) return status;
    }
    packets.push_back(std::move(current_));
    return webm::Status(webm::Status::kOkCompleted);
  }

 private:
  std::int64_t clusterMs_ = 0;
  Packet current_;
};

std::uint8_t clamp8(double value) {
  return static_cast<std::uint8_t>(std::clamp(value + 0.5, 0.0, 255.0));
}

bool writePpm(const std::string& path, const vpx_image_t& image) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::fprintf(file, "P6\n%u %u\n255\n", image.d_w, image.d_h);
  const bool gbr = image.cs == VPX_CS_SRGB;
  const int xShift = image.x_chroma_shift;
  const int yShift = image.y_chroma_shift;
  std::vector<std::uint8_t> row(image.d_w * 3);
  for (unsigned y = 0; y < image.d_h; ++y) {
    for (unsigned x = 0; x < image.d_w; ++x) {
      const double p0 = image.planes[0][y * image.stride[0] + x];
      const double p1 = image.planes[1][(y >> yShift) * image.stride[1] + (x >> xShift)];
      const double p2 = image.planes[2][(y >> yShift) * image.stride[2] + (x >> xShift)];
      std::uint8_t* out = &row[x * 3];
      if (gbr) {
        out[0] = static_cast<std::uint8_t>(p2);
        out[1] = static_cast<std::uint8_t>(p0);
        out[2] = static_cast<std::uint8_t>(p1);
      } else {
        // BT.601, studio range.
        const double c = 1.164 * (p0 - 16), d = p1 - 128, e = p2 - 128;
        out[0] = clamp8(c + 1.596 * e);
        out[1] = clamp8(c - 0.392 * d - 0.813 * e);
        out[2] = clamp8(c + 2.017 * d);
      }
    }
    std::fwrite(row.data(), 1, row.size(), file);
  }
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc % 2 != 0) {
    std::fputs("usage: webm_probe FILE [MS OUT.ppm]...\n", stderr);
    return 2;
  }
  FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  Collector collector;
  webm::FileReader reader(file);
  webm::WebmParser parser;
  const webm::Status status = parser.Feed(&collector, &reader);
  if (!status.completed_ok()) {
    std::fprintf(stderr, "webm_probe: not a whole WebM (status %d)\n",
                 static_cast<int>(status.code));
    return 1;
  }
  std::vector<std::pair<long, std::string>> wanted;
  for (int i = 2; i + 1 < argc; i += 2) wanted.emplace_back(std::atol(argv[i]), argv[i + 1]);

  vpx_codec_ctx_t decoder;
  if (vpx_codec_dec_init(&decoder, vpx_codec_vp9_dx(), nullptr, 0) != VPX_CODEC_OK) return 1;
  std::size_t frames = 0, keys = 0, videoBytes = 0, audioBytes = 0;
  std::string times;
  std::string colourSpace = "none";
  const Packet* previous = nullptr;
  auto writeWanted = [&](std::int64_t beforeMs, const vpx_image_t* image) {
    for (auto& [ms, path] : wanted) {
      if (path.empty() || ms >= beforeMs || image == nullptr) continue;
      if (!writePpm(path, *image)) return false;
      path.clear();
    }
    return true;
  };
  vpx_image_t* shown = nullptr;
  std::vector<const Packet*> video;
  for (const Packet& packet : collector.packets)
    if (packet.track == collector.videoTrack) video.push_back(&packet);
  for (const Packet* packet : video) {
    // A picture is up until the next one's time.
    if (!writeWanted(packet->ms, shown)) return 1;
    if (vpx_codec_decode(&decoder, packet->data.data(), static_cast<unsigned>(packet->data.size()),
                         nullptr, 0) != VPX_CODEC_OK) {
      std::fprintf(stderr, "webm_probe: VP9 frame %zu: %s\n", frames, vpx_codec_error(&decoder));
      return 1;
    }
    vpx_codec_iter_t iterator = nullptr;
    while (vpx_image_t* image = vpx_codec_get_frame(&decoder, &iterator)) {
      shown = image;
      colourSpace = image->cs == VPX_CS_SRGB ? "gbr" : "yuv";
    }
    times += (frames > 0 ? "," : "") + std::to_string(packet->ms);
    ++frames;
    keys += packet->key ? 1 : 0;
    videoBytes += packet->data.size();
    previous = packet;
  }
  if (!writeWanted(INT64_MAX, shown)) return 1;
  (void)previous;

  // The sound: decoded, its pre-skip dropped, RMS over each whole second.
  std::string rms;
  std::size_t samples = 0;
  if (collector.audioTrack != 0 && collector.opusHead.size() >= 19) {
    const int channels = collector.opusHead[9];
    const int preSkip = collector.opusHead[10] | collector.opusHead[11] << 8;
    int error = 0;
    OpusDecoder* opus = opus_decoder_create(48000, channels, &error);
    std::vector<float> pcm;
    std::vector<float> chunk(5760 * channels);
    for (const Packet& packet : collector.packets) {
      if (packet.track != collector.audioTrack) continue;
      audioBytes += packet.data.size();
      const int got =
          opus_decode_float(opus, packet.data.data(), static_cast<opus_int32>(packet.data.size()),
                            chunk.data(), 5760, 0);
      if (got < 0) return 1;
      for (int i = 0; i < got; ++i) pcm.push_back(chunk[static_cast<std::size_t>(i * channels)]);
    }
    opus_decoder_destroy(opus);
    if (pcm.size() > static_cast<std::size_t>(preSkip))
      pcm.erase(pcm.begin(), pcm.begin() + preSkip);
    samples = pcm.size();
    for (std::size_t second = 0; (second + 1) * 48000 <= pcm.size(); ++second) {
      double sum = 0;
      for (std::size_t i = second * 48000; i < (second + 1) * 48000; ++i) sum += pcm[i] * pcm[i];
      char text[32];
      std::snprintf(text, sizeof text, "%s%.5f", second > 0 ? "," : "", std::sqrt(sum / 48000));
      rms += text;
    }
  }
  vpx_codec_destroy(&decoder);
  for (const auto& [ms, path] : wanted) {
    if (!path.empty()) {
      std::fprintf(stderr, "webm_probe: no picture at %ld ms\n", ms);
      return 1;
    }
  }
  std::printf(
      "{\"durationMs\": %.3f, \"width\": %llu, \"height\": %llu, \"frames\": %zu, \"keyFrames\": "
      "%zu, "
      "\"colours\": \"%s\", \"videoBytes\": %zu, \"audio\": %s, \"audioBytes\": %zu, "
      "\"audioSamples\": %zu, \"times\": [%s], \"rms\": [%s]}\n",
      collector.durationMs, static_cast<unsigned long long>(collector.width),
      static_cast<unsigned long long>(collector.height), frames, keys, colourSpace.c_str(),
      videoBytes, collector.audioTrack != 0 ? "true" : "false", audioBytes, samples, times.c_str(),
      rms.c_str());
  return 0;
}
