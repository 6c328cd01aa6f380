// A recorded play shared: the request read and checked, the play timed,
// the span found, then the kind of file asked for written (webm_export.cpp,
// gif_export.cpp), or the picture of one moment.
#include "backends/headless/video_export.hpp"

#include <cstdio>
#include <cstring>
#include <vector>

#include "backends/headless/export_parts.hpp"
#include "backends/shared/png_writer.hpp"
#include "platform/log.hpp"
#include "replay/play_timeline.hpp"
#include "res/layout.hpp"

namespace korvanix::headless {

using replay::parseMoment;
using replay::PlayTimeline;
using replay::timePlay;
using shared::writeFramePng;

namespace {

constexpr std::size_t FRAME_PIXELS =
    static_cast<std::size_t>(res::SCREEN_WIDTH) * res::SCREEN_HEIGHT;

int fail(int status, const std::string& path, const std::string& what) {
  return exportFailed(status, path, what);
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

}  // namespace

int exportFailed(int status, const std::string& path, const std::string& what) {
  std::fflush(stdout);
  platform::log("%s: %s", platform::printable(path).c_str(), what.c_str());
  return status;
}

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

namespace {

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
  ExportOutput output;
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
