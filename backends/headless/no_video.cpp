// Where the video encoders' libraries are not built (Windows), a video or a
// moving picture is refused with the reason; the picture of a moment stays.
#include "backends/headless/export_parts.hpp"

namespace korvanix::headless {

namespace {

int noVideo(const VideoRequest& request) {
  return exportFailed(1, request.outPath,
                      "video export is Linux-only: this build has no video encoder "
                      "(--shot-at writes the picture of a moment)");
}

}  // namespace

int writeWebm(const VideoRequest& request, const replay::Replay&, const replay::PlayTimeline&,
              const Span&, ExportOutput&) {
  return noVideo(request);
}

int writeGif(const VideoRequest& request, const replay::Replay&, const replay::PlayTimeline&,
             const Span&, ExportOutput&) {
  return noVideo(request);
}

}  // namespace korvanix::headless
