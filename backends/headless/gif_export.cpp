#include <algorithm>
#include <vector>

#include "backends/headless/export_parts.hpp"
#include "backends/headless/gif_writer.hpp"
#include "res/layout.hpp"

namespace korvanix::headless {

namespace {

constexpr std::size_t FRAME_PIXELS =
    static_cast<std::size_t>(res::SCREEN_WIDTH) * res::SCREEN_HEIGHT;

}  // namespace

int writeGif(const VideoRequest& request, const replay::Replay& recording,
             const replay::PlayTimeline& timeline, const Span& span, ExportOutput& output) {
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
        output.stopIfAsked();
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
    return exportFailed(1, out, "the picture was not written: " + error);
  }
  return 0;
}

}  // namespace korvanix::headless
