#include "platform/wave_sound.hpp"

#include <windows.h>

// After windows.h: the wave device's and the codec's headers build on its
// types.
#include <mmreg.h>
#include <mmsystem.h>
#include <msacm.h>

#include <algorithm>
#include <array>
#include <utility>

namespace korvanix::platform {

namespace {

// What the first frame's header says of the stream.
struct StreamFacts {
  std::size_t firstFrame = 0;  // where the audio starts, past any ID3 tag
  int rate = 0;
  int bitrate = 0;        // bits a second
  int frameSamples = 0;   // 1152 for MPEG-1, 576 for MPEG-2 and 2.5
  int frameBytes = 0;     // without padding
  int encoderDelay = -1;  // from the LAME header; -1 when there is none
  int padding = 0;
  bool infoFrame = false;  // the first frame is a Xing/Info header, no audio
};

bool readFacts(const std::uint8_t* data, std::size_t size, StreamFacts& facts, std::string& error) {
  std::size_t at = 0;
  if (size >= 10 && data[0] == 'I' && data[1] == 'D' && data[2] == '3') {
    at = 10 + ((data[6] & 0x7Fu) << 21 | (data[7] & 0x7Fu) << 14 | (data[8] & 0x7Fu) << 7 |
               (data[9] & 0x7Fu));
  }
  if (at + 4 > size || data[at] != 0xFF || (data[at + 1] & 0xE0) != 0xE0) {
    error = "not an MPEG audio stream";
    return false;
  }
  const int version = (data[at + 1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  const int layer = (data[at + 1] >> 1) & 3;    // 1 layer III
  const int bitrateIndex = data[at + 2] >> 4;
  const int rateIndex = (data[at + 2] >> 2) & 3;
  if (layer != 1 || version == 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
    error = "not a layer III stream the codec takes";
    return false;
  }
  static constexpr std::array<int, 15> MPEG1 = {0,   32,  40,  48,  56,  64,  80, 96,
                                                112, 128, 160, 192, 224, 256, 320};
  static constexpr std::array<int, 15> MPEG2 = {0,  8,  16, 24,  32,  40,  48, 56,
                                                64, 80, 96, 112, 128, 144, 160};
  static constexpr std::array<int, 3> RATES = {44100, 48000, 32000};
  const bool first = version == 3;
  facts.firstFrame = at;
  facts.bitrate = (first ? MPEG1 : MPEG2)[static_cast<std::size_t>(bitrateIndex)] * 1000;
  facts.rate = RATES[static_cast<std::size_t>(rateIndex)] >> (first ? 0 : version == 2 ? 1 : 2);
  facts.frameSamples = first ? 1152 : 576;
  facts.frameBytes = facts.frameSamples / 8 * facts.bitrate / facts.rate;
  // The Xing or Info header sits after the side information, in a frame
  // of its own, and LAME's delay and padding follow it.
  const bool mono = (data[at + 3] >> 6) == 3;
  const std::size_t side = first ? (mono ? 17 : 32) : (mono ? 9 : 17);
  const std::size_t tag = at + 4 + side;
  if (tag + 120 + 24 <= size && (std::equal(data + tag, data + tag + 4, "Xing") ||
                                 std::equal(data + tag, data + tag + 4, "Info"))) {
    facts.infoFrame = true;
    const std::uint32_t flags = data[tag + 7];
    std::size_t lame = tag + 8;
    if ((flags & 1) != 0) lame += 4;    // frames
    if ((flags & 2) != 0) lame += 4;    // bytes
    if ((flags & 4) != 0) lame += 100;  // the table of contents
    if ((flags & 8) != 0) lame += 4;    // quality
    if (lame + 24 <= size && (std::equal(data + lame, data + lame + 4, "LAME") ||
                              std::equal(data + lame, data + lame + 4, "Lavf") ||
                              std::equal(data + lame, data + lame + 4, "Lavc"))) {
      const std::uint8_t* delay = data + lame + 21;
      facts.encoderDelay = delay[0] << 4 | delay[1] >> 4;
      facts.padding = (delay[1] & 0x0F) << 8 | delay[2];
    }
  }
  return true;
}

// The layer III decoder's own delay, which a gapless decoder cuts too.
constexpr int DECODER_DELAY = 529;

}  // namespace

bool decodeMp3WithSystemCodec(const std::uint8_t* data, std::size_t size, long rate,
                              std::vector<std::int16_t>& samples, std::string& error) {
  samples.clear();
  StreamFacts facts;
  if (!readFacts(data, size, facts, error)) return false;
  if (facts.rate != rate) {
    error = "the sound is not at " + std::to_string(rate) + " Hz";
    return false;
  }
  MPEGLAYER3WAVEFORMAT source{};
  source.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
  source.wfx.nChannels = 1;
  source.wfx.nSamplesPerSec = static_cast<DWORD>(facts.rate);
  source.wfx.nAvgBytesPerSec = static_cast<DWORD>(facts.bitrate / 8);
  source.wfx.nBlockAlign = 1;
  source.wfx.wBitsPerSample = 0;
  source.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
  source.wID = MPEGLAYER3_ID_MPEG;
  source.fdwFlags = MPEGLAYER3_FLAG_PADDING_OFF;
  source.nBlockSize = static_cast<WORD>(facts.frameBytes);
  source.nFramesPerBlock = 1;
  source.nCodecDelay = 0;
  WAVEFORMATEX pcm{};
  pcm.wFormatTag = WAVE_FORMAT_PCM;
  pcm.nChannels = 1;
  pcm.nSamplesPerSec = static_cast<DWORD>(rate);
  pcm.wBitsPerSample = 16;
  pcm.nBlockAlign = 2;
  pcm.nAvgBytesPerSec = static_cast<DWORD>(rate * 2);
  HACMSTREAM stream = nullptr;
  MMRESULT result = ::acmStreamOpen(&stream, nullptr, &source.wfx, &pcm, nullptr, 0, 0,
                                    ACM_STREAMOPENF_NONREALTIME);
  if (result != MMSYSERR_NOERROR) {
    error = "the system has no MPEG Layer-3 codec (error " + std::to_string(result) + ")";
    return false;
  }
  // A few frames in at a time, all that comes out kept.
  constexpr DWORD CHUNK = 4096;
  DWORD outSize = 0;
  ::acmStreamSize(stream, CHUNK, &outSize, ACM_STREAMSIZEF_SOURCE);
  outSize = std::max<DWORD>(outSize, 65536);
  std::vector<std::uint8_t> in(CHUNK);
  std::vector<std::uint8_t> out(outSize);
  ACMSTREAMHEADER header{};
  header.cbStruct = sizeof header;
  header.pbSrc = in.data();
  header.cbSrcLength = CHUNK;
  header.pbDst = out.data();
  header.cbDstLength = outSize;
  result = ::acmStreamPrepareHeader(stream, &header, 0);
  std::vector<std::int16_t> decoded;
  std::size_t at = facts.firstFrame;
  std::size_t held = 0;  // bytes of `in` the codec has not taken yet
  bool first = true;
  while (result == MMSYSERR_NOERROR) {
    const std::size_t more = std::min<std::size_t>(CHUNK - held, size - at);
    std::copy(data + at, data + at + more, in.begin() + static_cast<std::ptrdiff_t>(held));
    at += more;
    held += more;
    const bool last = at == size;
    header.cbSrcLength = static_cast<DWORD>(held);
    DWORD flags = ACM_STREAMCONVERTF_BLOCKALIGN;
    if (first) flags |= ACM_STREAMCONVERTF_START;
    if (last) flags = ACM_STREAMCONVERTF_END | (first ? ACM_STREAMCONVERTF_START : 0);
    first = false;
    result = ::acmStreamConvert(stream, &header, flags);
    if (result != MMSYSERR_NOERROR) break;
    const auto* pcmOut = reinterpret_cast<const std::int16_t*>(out.data());
    decoded.insert(decoded.end(), pcmOut, pcmOut + header.cbDstLengthUsed / 2);
    const DWORD used = header.cbSrcLengthUsed;
    std::copy(in.begin() + used, in.begin() + static_cast<std::ptrdiff_t>(held), in.begin());
    held -= used;
    if (last && (used == 0 || held == 0)) break;
  }
  header.cbSrcLength = CHUNK;
  ::acmStreamUnprepareHeader(stream, &header, 0);
  ::acmStreamClose(stream, 0);
  if (result != MMSYSERR_NOERROR) {
    error = "the codec failed (error " + std::to_string(result) + ")";
    return false;
  }
  // Where a gapless decoder starts: past the info frame (which the codec
  // decodes as a frame of silence), the encoder's delay and its own.
  const std::size_t lead = static_cast<std::size_t>(
      (facts.infoFrame ? facts.frameSamples : 0) + std::max(facts.encoderDelay, 0) + DECODER_DELAY);
  if (decoded.size() <= lead) {
    error = "the sound holds no audio";
    return false;
  }
  samples.assign(decoded.begin() + static_cast<std::ptrdiff_t>(lead), decoded.end());
  return true;
}

// The device is open only while the loop plays: an open one costs a thread
// of the system's (in Wine's case in this very process) even when silent.
struct WaveLoop::State {
  HWAVEOUT device = nullptr;
  WAVEHDR tail{};   // from where a pause held it to the loop's end, once
  WAVEHDR whole{};  // the loop, on and on
  WAVEFORMATEX format{};
  bool usable = false;  // a device opened once for the loop
  bool playing = false;
  bool paused = false;
  std::size_t heldAt = 0;  // the sample a pause held the loop at
  int volumePercent = 100;
  std::vector<std::int16_t> loop;

  bool openDevice(std::string& error);
  void closeDevice();
  bool play(std::size_t from);
};

bool WaveLoop::State::openDevice(std::string& error) {
  const MMRESULT result = ::waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
  if (result != MMSYSERR_NOERROR) {
    device = nullptr;
    error = "no wave device (error " + std::to_string(result) + ")";
    return false;
  }
  // Left and right alike, the level linear as the other windows' is.
  const DWORD level = static_cast<DWORD>(volumePercent * 0xFFFF / 100);
  ::waveOutSetVolume(device, level | level << 16);
  return true;
}

void WaveLoop::State::closeDevice() {
  if (device == nullptr) return;
  // Reset hands every buffer back, done, so they may be let go.
  ::waveOutReset(device);
  for (WAVEHDR* header : {&tail, &whole}) {
    if ((header->dwFlags & WHDR_PREPARED) != 0) {
      ::waveOutUnprepareHeader(device, header, sizeof *header);
    }
  }
  ::waveOutClose(device);
  device = nullptr;
}

bool WaveLoop::State::play(std::size_t from) {
  std::string ignored;
  if (device == nullptr && !openDevice(ignored)) return false;
  auto* samples = reinterpret_cast<LPSTR>(loop.data());
  const DWORD bytes = static_cast<DWORD>(loop.size() * sizeof loop[0]);
  if (from > 0 && from < loop.size()) {
    tail = {};
    tail.lpData = samples + from * sizeof loop[0];
    tail.dwBufferLength = bytes - static_cast<DWORD>(from * sizeof loop[0]);
    ::waveOutPrepareHeader(device, &tail, sizeof tail);
    ::waveOutWrite(device, &tail, sizeof tail);
  }
  whole = {};
  whole.lpData = samples;
  whole.dwBufferLength = bytes;
  whole.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
  whole.dwLoops = 0xFFFFFFFFu;
  ::waveOutPrepareHeader(device, &whole, sizeof whole);
  return ::waveOutWrite(device, &whole, sizeof whole) == MMSYSERR_NOERROR;
}

WaveLoop::WaveLoop() : state_(std::make_unique<State>()) {}

WaveLoop::~WaveLoop() {
  close();
}

bool WaveLoop::ready() const {
  return state_->usable;
}

bool WaveLoop::open(std::vector<std::int16_t> loop, int rate, std::string& error) {
  close();
  State& s = *state_;
  s.loop = std::move(loop);
  s.format.wFormatTag = WAVE_FORMAT_PCM;
  s.format.nChannels = 1;
  s.format.nSamplesPerSec = static_cast<DWORD>(rate);
  s.format.wBitsPerSample = 16;
  s.format.nBlockAlign = 2;
  s.format.nAvgBytesPerSec = static_cast<DWORD>(rate * 2);
  // Asked now, so a machine without sound says so at the start.
  if (s.loop.empty() || !s.openDevice(error)) return false;
  s.closeDevice();
  s.usable = true;
  return true;
}

void WaveLoop::start() {
  State& s = *state_;
  if (!s.usable) return;
  s.closeDevice();
  s.playing = s.play(0);
  s.paused = false;
}

void WaveLoop::stop() {
  state_->closeDevice();
  state_->playing = false;
  state_->paused = false;
}

void WaveLoop::pause() {
  State& s = *state_;
  if (s.device == nullptr || !s.playing || s.paused) return;
  MMTIME position{};
  position.wType = TIME_SAMPLES;
  ::waveOutGetPosition(s.device, &position, sizeof position);
  s.heldAt = position.wType == TIME_SAMPLES && !s.loop.empty()
                 ? static_cast<std::size_t>(position.u.sample) % s.loop.size()
                 : 0;
  s.closeDevice();
  s.paused = true;
}

void WaveLoop::resume() {
  State& s = *state_;
  if (!s.paused) return;
  s.paused = false;
  s.playing = s.play(s.heldAt);
}

void WaveLoop::setVolume(int percent) {
  State& s = *state_;
  s.volumePercent = std::clamp(percent, 0, 100);
  if (s.device == nullptr) return;
  const DWORD level = static_cast<DWORD>(s.volumePercent * 0xFFFF / 100);
  ::waveOutSetVolume(s.device, level | level << 16);
}

void WaveLoop::close() {
  state_->closeDevice();
  state_->usable = false;
  state_->playing = false;
  state_->paused = false;
}

}  // namespace korvanix::platform
