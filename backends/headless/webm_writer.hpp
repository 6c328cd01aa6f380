// A small WebM writer: one VP9 track and one Opus track, in clusters that
// start at the video's key frames, with cues for seeking and the duration
// filled in at the end. Debian's libwebm ships its parser's headers only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvanix::headless {

// A file being written at a descriptor, with a way to set bytes already
// written: what the writer learns only at the end (sizes, the duration).
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool append(std::string_view bytes) = 0;
  virtual bool patch(std::uint64_t at, std::string_view bytes) = 0;
  virtual std::uint64_t size() const = 0;
};

struct WebmTracks {
  int width = 0;
  int height = 0;
  bool gbr = false;  // the planes are green, blue and red, not YUV
  bool audio = false;
  int channels = 1;
  int preSkip = 0;  // the Opus encoder's look-ahead, in 48 kHz samples
};

class WebmWriter {
 public:
  explicit WebmWriter(ByteSink& sink) : sink_(sink) {}
  bool begin(const WebmTracks& tracks);
  // Blocks go in time order across both tracks.
  bool addVideo(std::uint64_t ms, const std::uint8_t* data, std::size_t size, bool key);
  bool addAudio(std::uint64_t ms, const std::uint8_t* data, std::size_t size);
  bool finish(double durationMs);

 private:
  bool addBlock(int track, std::uint64_t ms, const std::uint8_t* data, std::size_t size, bool key);
  bool flushCluster();

  ByteSink& sink_;
  std::uint64_t segmentStart_ = 0;  // where the segment's body starts
  std::uint64_t segmentSizeAt_ = 0;
  std::uint64_t durationAt_ = 0;
  std::uint64_t cuesSeekAt_ = 0;
  std::string cluster_;  // the open cluster's blocks
  bool clusterOpen_ = false;
  bool clusterHasVideo_ = false;
  std::uint64_t clusterMs_ = 0;
  struct Cue {
    std::uint64_t ms;
    std::uint64_t position;
  };
  std::vector<Cue> cues_;
};

}  // namespace korvanix::headless
