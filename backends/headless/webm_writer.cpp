#include "backends/headless/webm_writer.hpp"

#include <bit>
#include <cstring>

namespace korvanix::headless {

namespace {

// Matroska element ids, with their marker bits.
constexpr std::uint32_t EBML = 0x1A45DFA3;
constexpr std::uint32_t EBML_VERSION = 0x4286;
constexpr std::uint32_t EBML_READ_VERSION = 0x42F7;
constexpr std::uint32_t EBML_MAX_ID_LENGTH = 0x42F2;
constexpr std::uint32_t EBML_MAX_SIZE_LENGTH = 0x42F3;
constexpr std::uint32_t DOC_TYPE = 0x4282;
constexpr std::uint32_t DOC_TYPE_VERSION = 0x4287;
constexpr std::uint32_t DOC_TYPE_READ_VERSION = 0x4285;
constexpr std::uint32_t SEGMENT = 0x18538067;
constexpr std::uint32_t SEEK_HEAD = 0x114D9B74;
constexpr std::uint32_t SEEK = 0x4DBB;
constexpr std::uint32_t SEEK_ID = 0x53AB;
constexpr std::uint32_t SEEK_POSITION = 0x53AC;
constexpr std::uint32_t INFO = 0x1549A966;
constexpr std::uint32_t TIMESTAMP_SCALE = 0x2AD7B1;
constexpr std::uint32_t DURATION = 0x4489;
constexpr std::uint32_t MUXING_APP = 0x4D80;
constexpr std::uint32_t WRITING_APP = 0x5741;
constexpr std::uint32_t TRACKS = 0x1654AE6B;
constexpr std::uint32_t TRACK_ENTRY = 0xAE;
constexpr std::uint32_t TRACK_NUMBER = 0xD7;
constexpr std::uint32_t TRACK_UID = 0x73C5;
constexpr std::uint32_t TRACK_TYPE = 0x83;
constexpr std::uint32_t FLAG_LACING = 0x9C;
constexpr std::uint32_t CODEC_ID = 0x86;
constexpr std::uint32_t CODEC_PRIVATE = 0x63A2;
constexpr std::uint32_t CODEC_DELAY = 0x56AA;
constexpr std::uint32_t SEEK_PRE_ROLL = 0x56BB;
constexpr std::uint32_t VIDEO = 0xE0;
constexpr std::uint32_t PIXEL_WIDTH = 0xB0;
constexpr std::uint32_t PIXEL_HEIGHT = 0xBA;
constexpr std::uint32_t COLOUR = 0x55B0;
constexpr std::uint32_t MATRIX_COEFFICIENTS = 0x55B1;
constexpr std::uint32_t COLOUR_RANGE = 0x55B9;
constexpr std::uint32_t AUDIO = 0xE1;
constexpr std::uint32_t SAMPLING_FREQUENCY = 0xB5;
constexpr std::uint32_t CHANNELS = 0x9F;
constexpr std::uint32_t CLUSTER = 0x1F43B675;
constexpr std::uint32_t TIMESTAMP = 0xE7;
constexpr std::uint32_t SIMPLE_BLOCK = 0xA3;
constexpr std::uint32_t CUES = 0x1C53BB6B;
constexpr std::uint32_t CUE_POINT = 0xBB;
constexpr std::uint32_t CUE_TIME = 0xB3;
constexpr std::uint32_t CUE_TRACK_POSITIONS = 0xB7;
constexpr std::uint32_t CUE_TRACK = 0xF7;
constexpr std::uint32_t CUE_CLUSTER_POSITION = 0xF1;

constexpr int VIDEO_TRACK = 1;
constexpr int AUDIO_TRACK = 2;
// A block's time is 16 bits signed from its cluster's.
constexpr std::uint64_t LONGEST_CLUSTER_MS = 30'000;
constexpr std::uint64_t OPUS_SEEK_PRE_ROLL_NS = 80'000'000;

void putId(std::string& out, std::uint32_t id) {
  const int bytes = id > 0xFFFFFF ? 4 : id > 0xFFFF ? 3 : id > 0xFF ? 2 : 1;
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((id >> (8 * i)) & 0xFF);
}

void putSize(std::string& out, std::uint64_t size) {
  int bytes = 1;
  while (bytes < 8 && size >= (std::uint64_t{1} << (7 * bytes)) - 1) ++bytes;
  const std::uint64_t coded = size | (std::uint64_t{1} << (7 * bytes));
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((coded >> (8 * i)) & 0xFF);
}

// Eight bytes, so that it can be set again later.
std::string fixedSize(std::uint64_t size) {
  std::string out(1, '\x01');
  for (int i = 6; i >= 0; --i) out += static_cast<char>((size >> (8 * i)) & 0xFF);
  return out;
}

void putElement(std::string& out, std::uint32_t id, std::string_view body) {
  putId(out, id);
  putSize(out, body.size());
  out.append(body);
}

void putUint(std::string& out, std::uint32_t id, std::uint64_t value) {
  std::string body;
  int bytes = 1;
  while (bytes < 8 && (value >> (8 * bytes)) != 0) ++bytes;
  for (int i = bytes - 1; i >= 0; --i) body += static_cast<char>((value >> (8 * i)) & 0xFF);
  putElement(out, id, body);
}

std::string floatBytes(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  std::string out;
  for (int i = 7; i >= 0; --i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
  return out;
}

void putFloat(std::string& out, std::uint32_t id, double value) {
  putElement(out, id, floatBytes(value));
}

// A seek entry of fixed size, its position set when known.
void putSeek(std::string& out, std::uint32_t target, std::uint64_t position) {
  std::string id;
  putId(id, target);
  std::string seek;
  putElement(seek, SEEK_ID, id);
  putId(seek, SEEK_POSITION);
  putSize(seek, 8);
  for (int i = 7; i >= 0; --i) seek += static_cast<char>((position >> (8 * i)) & 0xFF);
  putElement(out, SEEK, seek);
}

std::string opusHead(int channels, int preSkip) {
  std::string head = "OpusHead";
  head += '\x01';
  head += static_cast<char>(channels);
  head += static_cast<char>(preSkip & 0xFF);
  head += static_cast<char>((preSkip >> 8) & 0xFF);
  const std::uint32_t rate = 48000;
  for (int i = 0; i < 4; ++i) head += static_cast<char>((rate >> (8 * i)) & 0xFF);
  head += std::string(3, '\0');  // no gain, mapping family 0
  return head;
}

}  // namespace

bool WebmWriter::begin(const WebmTracks& tracks) {
  std::string out;
  std::string header;
  putUint(header, EBML_VERSION, 1);
  putUint(header, EBML_READ_VERSION, 1);
  putUint(header, EBML_MAX_ID_LENGTH, 4);
  putUint(header, EBML_MAX_SIZE_LENGTH, 8);
  putElement(header, DOC_TYPE, "webm");
  putUint(header, DOC_TYPE_VERSION, 4);
  putUint(header, DOC_TYPE_READ_VERSION, 2);
  putElement(out, EBML, header);
  putId(out, SEGMENT);
  segmentSizeAt_ = sink_.size() + out.size();
  out += fixedSize(0);
  segmentStart_ = sink_.size() + out.size();

  // The seek head first, with a place for where the cues will be.
  std::string seekHead;
  std::string info;
  putUint(info, TIMESTAMP_SCALE, 1'000'000);
  const std::size_t durationInInfo = info.size() + 3;  // past its id and size
  putFloat(info, DURATION, 0.0);
  putElement(info, MUXING_APP, "korvanix");
  putElement(info, WRITING_APP, "korvanix");

  std::string tracksBody;
  std::string video;
  putUint(video, TRACK_NUMBER, VIDEO_TRACK);
  putUint(video, TRACK_UID, VIDEO_TRACK);
  putUint(video, TRACK_TYPE, 1);
  putUint(video, FLAG_LACING, 0);
  putElement(video, CODEC_ID, "V_VP9");
  std::string picture;
  putUint(picture, PIXEL_WIDTH, static_cast<std::uint64_t>(tracks.width));
  putUint(picture, PIXEL_HEIGHT, static_cast<std::uint64_t>(tracks.height));
  std::string colour;
  // Identity for planes that are RGB; BT.601 in studio range otherwise.
  putUint(colour, MATRIX_COEFFICIENTS, tracks.gbr ? 0 : 6);
  putUint(colour, COLOUR_RANGE, tracks.gbr ? 2 : 1);
  putElement(picture, COLOUR, colour);
  putElement(video, VIDEO, picture);
  putElement(tracksBody, TRACK_ENTRY, video);
  if (tracks.audio) {
    std::string audio;
    putUint(audio, TRACK_NUMBER, AUDIO_TRACK);
    putUint(audio, TRACK_UID, AUDIO_TRACK);
    putUint(audio, TRACK_TYPE, 2);
    putUint(audio, FLAG_LACING, 0);
    putElement(audio, CODEC_ID, "A_OPUS");
    putElement(audio, CODEC_PRIVATE, opusHead(tracks.channels, tracks.preSkip));
    putUint(audio, CODEC_DELAY,
            static_cast<std::uint64_t>(tracks.preSkip) * 1'000'000'000ULL / 48000);
    putUint(audio, SEEK_PRE_ROLL, OPUS_SEEK_PRE_ROLL_NS);
    std::string sound;
    putFloat(sound, SAMPLING_FREQUENCY, 48000.0);
    putUint(sound, CHANNELS, static_cast<std::uint64_t>(tracks.channels));
    putElement(audio, AUDIO, sound);
    putElement(tracksBody, TRACK_ENTRY, audio);
  }

  // Info and tracks follow the seek head, whose size does not depend on
  // the positions: each is eight bytes.
  std::string probe;
  putSeek(probe, INFO, 0);
  putSeek(probe, TRACKS, 0);
  putSeek(probe, CUES, 0);
  std::string probeHead;
  putElement(probeHead, SEEK_HEAD, probe);
  std::string infoElement;
  putElement(infoElement, INFO, info);
  const std::uint64_t infoAt = probeHead.size();
  const std::uint64_t tracksAt = infoAt + infoElement.size();
  std::string seeks;
  putSeek(seeks, INFO, infoAt);
  putSeek(seeks, TRACKS, tracksAt);
  const std::size_t cuesSeek = seeks.size();
  putSeek(seeks, CUES, 0);
  putElement(seekHead, SEEK_HEAD, seeks);
  // The cues' position is the last eight bytes of its seek entry.
  cuesSeekAt_ =
      segmentStart_ + (seekHead.size() - seeks.size()) + cuesSeek + (seeks.size() - cuesSeek) - 8;
  out += seekHead;
  durationAt_ = sink_.size() + out.size() + (infoElement.size() - info.size()) + durationInInfo;
  out += infoElement;
  putElement(out, TRACKS, tracksBody);
  return sink_.append(out);
}

bool WebmWriter::flushCluster() {
  if (!clusterOpen_) return true;
  clusterOpen_ = false;
  std::string out;
  putId(out, CLUSTER);
  putSize(out, cluster_.size());
  out += cluster_;
  cluster_.clear();
  return sink_.append(out);
}

bool WebmWriter::addBlock(int track, std::uint64_t ms, const std::uint8_t* data, std::size_t size,
                          bool key) {
  const bool videoKey = track == VIDEO_TRACK && key;
  const bool restart =
      !clusterOpen_ || ms - clusterMs_ > LONGEST_CLUSTER_MS || (videoKey && clusterHasVideo_);
  if (restart) {
    if (!flushCluster()) return false;
    clusterOpen_ = true;
    clusterHasVideo_ = false;
    clusterMs_ = ms;
    putUint(cluster_, TIMESTAMP, ms);
  }
  if (videoKey && !clusterHasVideo_) cues_.push_back({ms, sink_.size() - segmentStart_});
  if (track == VIDEO_TRACK) clusterHasVideo_ = true;
  std::string head;
  head += static_cast<char>(0x80 | track);
  const auto relative = static_cast<std::int16_t>(ms - clusterMs_);
  head += static_cast<char>((static_cast<std::uint16_t>(relative) >> 8) & 0xFF);
  head += static_cast<char>(static_cast<std::uint16_t>(relative) & 0xFF);
  head += static_cast<char>(key ? 0x80 : 0x00);
  putId(cluster_, SIMPLE_BLOCK);
  putSize(cluster_, head.size() + size);
  cluster_ += head;
  cluster_.append(reinterpret_cast<const char*>(data), size);
  return true;
}

bool WebmWriter::addVideo(std::uint64_t ms, const std::uint8_t* data, std::size_t size, bool key) {
  return addBlock(VIDEO_TRACK, ms, data, size, key);
}

bool WebmWriter::addAudio(std::uint64_t ms, const std::uint8_t* data, std::size_t size) {
  // Every Opus packet can start decoding, given the pre-roll.
  return addBlock(AUDIO_TRACK, ms, data, size, true);
}

bool WebmWriter::finish(double durationMs) {
  if (!flushCluster()) return false;
  const std::uint64_t cuesAt = sink_.size() - segmentStart_;
  std::string points;
  for (const Cue& cue : cues_) {
    std::string positions;
    putUint(positions, CUE_TRACK, VIDEO_TRACK);
    putUint(positions, CUE_CLUSTER_POSITION, cue.position);
    std::string point;
    putUint(point, CUE_TIME, cue.ms);
    putElement(point, CUE_TRACK_POSITIONS, positions);
    putElement(points, CUE_POINT, point);
  }
  std::string cues;
  putElement(cues, CUES, points);
  if (!sink_.append(cues)) return false;
  std::string position;
  for (int i = 7; i >= 0; --i) position += static_cast<char>((cuesAt >> (8 * i)) & 0xFF);
  const std::uint64_t segmentSize = sink_.size() - segmentStart_;
  std::string sizeBytes = fixedSize(segmentSize);
  return sink_.patch(cuesSeekAt_, position) && sink_.patch(durationAt_, floatBytes(durationMs)) &&
         sink_.patch(segmentSizeAt_, sizeBytes);
}

}  // namespace korvanix::headless
