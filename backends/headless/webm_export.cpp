#include <opus/opus.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "backends/headless/export_parts.hpp"
#include "backends/headless/export_progress.hpp"
#include "backends/headless/sound_track.hpp"
#include "backends/headless/vp9_encoder.hpp"
#include "backends/headless/webm_writer.hpp"
#include "platform/log.hpp"

namespace korvanix::headless {

namespace {

constexpr int OPUS_FRAME = TRACK_RATE / 50;  // 20 ms
constexpr int AUDIO_BITRATE = 32'000;
// Exports of a span longer than this show how far they are.
constexpr std::uint64_t LONG_EXPORT_MS = 60'000;

struct OpusCloser {
  void operator()(OpusEncoder* encoder) const { opus_encoder_destroy(encoder); }
};

}  // namespace

int writeWebm(const VideoRequest& request, const replay::Replay& recording,
              const replay::PlayTimeline& timeline, const Span& span, ExportOutput& output) {
  const std::string& out = request.outPath;
  std::string error;
  Vp9Encoder video;
  if (!video.open(request.scale, request.lossless, error)) return exportFailed(1, out, error);
  const bool heard = soundHeard(timeline.sound, span.fromMs, span.toMs);
  SoundTrack sound;
  std::unique_ptr<OpusEncoder, OpusCloser> opus;
  opus_int32 preSkip = 0;
  if (heard) {
    if (!sound.load(error))
      return exportFailed(1, out, "cannot decode the background sound: " + error);
    int status = OPUS_OK;
    opus.reset(opus_encoder_create(TRACK_RATE, 1, OPUS_APPLICATION_AUDIO, &status));
    if (status != OPUS_OK) return exportFailed(1, out, opus_strerror(status));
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
  if (!webm.begin(tracks)) return exportFailed(1, out, "cannot write: " + output.reason());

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
  ExportProgress progress(platform::printable(out), span.lengthMs() > LONG_EXPORT_MS);
  bool anyFrame = false;
  const bool played = playFrames(
      recording, timeline, frames,
      [&](std::uint64_t index) { return span.fromMs + index * 1000 / VIDEO_RATE; },
      [&](std::uint64_t index, const std::uint16_t* pixels, bool fresh) {
        output.stopIfAsked();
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
    return exportFailed(1, out, "the video was not written: " + error);
  }
  if (!output.commit(error)) return exportFailed(1, out, "the video was not written: " + error);
  return 0;
}

}  // namespace korvanix::headless
