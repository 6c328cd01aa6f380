// A recorded play shared as a video (WebM: VP9 and the background sound in
// Opus), a moving picture (GIF) or a picture of one moment (PNG), cut by the
// play's recorded clock.
#pragma once
#include <cstdint>
#include <string>

namespace korvanix::headless {

inline constexpr int VIDEO_RATE = 60;   // frames a second in a video
inline constexpr int GIF_STEP_MS = 20;  // the shortest delay browsers keep
inline constexpr std::uint64_t LONGEST_GIF_MS = 60'000;
inline constexpr int LARGEST_SCALE = 8;

struct VideoRequest {
  std::string replayPath;
  std::string outPath;  // ends in .webm or .gif
  std::string from;     // moments as parseMoment reads them; empty: the start,
  std::string to;       // the end
  int scale = 2;
  bool lossless = false;
};

// Writes the video or moving picture of a replay's span: each output frame
// (60 a second, or one every 20 ms in a GIF) the game frame on screen at
// that moment. Returns 0; 2 for a replay that does not check out (FILE:LINE)
// or a request that makes no sense; 3 when the replay parts from its
// recording; 1 for anything else, among them an output that cannot be
// written and a span that is empty or past the end, all told before any
// encoding. Nothing is left at the output's path unless it is whole.
int exportVideo(const VideoRequest& request);

// Writes the frame on screen at `moment` as a PNG at scale 1.
int shotAt(const std::string& replayPath, const std::string& moment, const std::string& outPath);

}  // namespace korvanix::headless
