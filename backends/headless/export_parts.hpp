// The pieces of an export that its kinds share: the span of the play it
// covers, the frames on screen at chosen moments, and the line that ends a
// failed one. The kinds themselves: webm_export.cpp, gif_export.cpp.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "backends/headless/export_output.hpp"
#include "backends/headless/video_export.hpp"
#include "replay/play_timeline.hpp"
#include "replay/replay_file.hpp"

namespace korvanix::headless {

struct Span {
  std::uint64_t fromMs = 0;
  std::uint64_t toMs = 0;
  std::uint64_t lengthMs() const { return toMs - fromMs; }
};

// Says what went wrong with `path` on standard error; returns `status`.
int exportFailed(int status, const std::string& path, const std::string& what);

// The frame `index` of the export, its pixels, and whether they differ from
// the ones handed before.
using FrameSink = std::function<bool(std::uint64_t index, const std::uint16_t* pixels, bool fresh)>;

// Plays the replay again, drawing from the pass on screen at the first
// moment on, and hands `emit` the frame on screen at each of `count`
// moments, `at(i)` in increasing order (black before any frame).
bool playFrames(const replay::Replay& recording, const replay::PlayTimeline& timeline,
                std::uint64_t count, const std::function<std::uint64_t(std::uint64_t)>& at,
                const FrameSink& emit, std::string& error, bool& anyFrame);

// The span as a WebM video (VP9, and the background sound in Opus where it
// was heard), or as a moving picture; 0, or the status after the line.
int writeWebm(const VideoRequest& request, const replay::Replay& recording,
              const replay::PlayTimeline& timeline, const Span& span, ExportOutput& output);
int writeGif(const VideoRequest& request, const replay::Replay& recording,
             const replay::PlayTimeline& timeline, const Span& span, ExportOutput& output);

}  // namespace korvanix::headless
