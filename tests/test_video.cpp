// The pieces of a shared play: moments on the command line, the timing of
// passes, the background sound as heard, and the WebM container's layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "backends/headless/sound_track.hpp"
#include "backends/headless/webm_writer.hpp"
#include "replay/play_timeline.hpp"
#include "replay/replay_file.hpp"

namespace korvanix::headless {
using replay::parseMoment;
using replay::PlayClock;
using replay::PlayFrames;
using replay::PlayTimeline;
using replay::timePlay;

namespace {

PlayTimeline tenPasses() {
  PlayTimeline timeline;
  for (std::uint64_t pass = 1; pass <= 10; ++pass) timeline.passMs.push_back(pass * 1000 + 7);
  return timeline;
}

struct Moment {
  const char* text;
  std::uint64_t ms;  // UINT64_MAX: refused
};

void PrintTo(const Moment& moment, std::ostream* out) {
  *out << '"' << moment.text << '"';
}

class MomentTest : public ::testing::TestWithParam<Moment> {};

TEST_P(MomentTest, ReadsOrRefuses) {
  std::uint64_t ms = 0;
  std::string error;
  const bool read = parseMoment(GetParam().text, tenPasses(), ms, error);
  if (GetParam().ms == UINT64_MAX) {
    EXPECT_FALSE(read) << ms;
    EXPECT_NE(error.find(GetParam().text), std::string::npos) << error;
  } else {
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(ms, GetParam().ms);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MomentTest,
    ::testing::Values(Moment{"0", 0}, Moment{"12", 12'000}, Moment{"12.5", 12'500},
                      Moment{"12.25", 12'250}, Moment{"0.001", 1}, Moment{"1:05", 65'000},
                      Moment{"61:00.125", 3'660'125}, Moment{"90", 90'000}, Moment{"#1", 1'007},
                      Moment{"#10", 10'007}, Moment{"#0", UINT64_MAX}, Moment{"#11", UINT64_MAX},
                      Moment{"#", UINT64_MAX}, Moment{"#-1", UINT64_MAX}, Moment{"", UINT64_MAX},
                      Moment{"1:5", UINT64_MAX}, Moment{"1:60", UINT64_MAX},
                      Moment{"1:05:00", UINT64_MAX}, Moment{"12.", UINT64_MAX},
                      Moment{"12.3456", UINT64_MAX}, Moment{"-3", UINT64_MAX},
                      Moment{" 3", UINT64_MAX}, Moment{"3s", UINT64_MAX},
                      Moment{"99999999999999999999", UINT64_MAX}));

TEST(PlayTimelineTest, PassAtIsTheLastPassUpByThen) {
  const PlayTimeline timeline = tenPasses();
  EXPECT_EQ(timeline.passAt(0), 0u);
  EXPECT_EQ(timeline.passAt(1006), 0u);
  EXPECT_EQ(timeline.passAt(1007), 1u);
  EXPECT_EQ(timeline.passAt(5500), 5u);
  EXPECT_EQ(timeline.passAt(1'000'000), 10u);
  EXPECT_EQ(timeline.lengthMs(), 10'007u);
}

// The recorded fixtures, timed as a video cuts them.
replay::Replay load(const char* name) {
  replay::Replay recording;
  replay::ReplayError error;
  EXPECT_EQ(replay::loadReplay(std::string(KORVANIX_SOURCE_DIR) + "/tests/replays/" + name,
                               recording, error),
            replay::LoadResult::Loaded)
      << error.message;
  return recording;
}

// The one clock of a play, pass by pass: a pass that reads the clock goes
// up at its last reading; passes that read none are spread evenly up to the
// next reading, or go at 60 a second after the last one; a gap longer than
// the passes since take at that pace, by more than 2 s, is a machine asleep
// and takes that pace; a pass's own draws count up to 20 s.
TEST(PlayClockTest, PlacesEachPassByTheOneRule) {
  struct Pass {
    std::uint32_t ticks;  // 0: reads no clock
    std::uint32_t first;
    std::uint32_t last;
  };
  struct Case {
    const char* what;
    std::vector<Pass> passes;
    std::vector<std::uint32_t> times;
  };
  const std::vector<Case> cases = {
      {"the first reading counts the passes before it at the display's pace",
       {{0, 0, 0}, {0, 0, 0}, {1, 90'000, 90'000}},
       {16, 33, 50}},
      {"readings a frame apart", {{1, 5000, 5000}, {1, 5016, 5016}, {1, 5033, 5033}}, {16, 32, 49}},
      {"a pass's draws spin its clock", {{1, 5000, 5000}, {3, 5016, 5300}}, {16, 316}},
      {"passes between readings spread evenly over the gap",
       {{1, 1000, 1000}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1400, 1400}},
       {16, 116, 216, 316, 416}},
      {"a gap up to 2 s past the pace is play", {{1, 1000, 1000}, {1, 3016, 3016}}, {16, 2032}},
      {"a longer one is a machine asleep",
       {{1, 1000, 1000}, {1, 3018, 3018}, {1, 3600000, 3600016}},
       {16, 32, 64}},
      {"after a sleep, passes between are at the pace",
       {{1, 1000, 1000}, {0, 0, 0}, {1, 900000, 900000}},
       {16, 32, 49}},
      {"draws of more than 20 s are a stall", {{1, 1000, 1000}, {2, 1016, 100000}}, {16, 20'032}},
      {"the last passes go at the display's pace",
       {{1, 1000, 1000}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
       {16, 32, 49, 66}},
      {"a clock that wraps goes on",
       {{1, 0xFFFF'FFF0u, 0xFFFF'FFF0u}, {1, 0x0000'0010u, 0x0000'0010u}},
       {16, 48}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> times;
    PlayClock clock(&times);
    PlayClock lengthOnly;
    for (const Pass& pass : c.passes) {
      clock.pass(pass.ticks, pass.first, pass.last);
      lengthOnly.pass(pass.ticks, pass.first, pass.last);
    }
    EXPECT_EQ(lengthOnly.lengthMs(), c.times.back()) << c.what << ": a recording's own length";
    clock.finish();
    EXPECT_EQ(times, c.times) << c.what;
    EXPECT_EQ(clock.lengthMs(), c.times.back()) << c.what;
  }
}

TEST(PlayTimelineTest, ARecordedPlayIsTimedByTheClock) {
  const replay::Replay recording = load("win.replay");
  PlayTimeline timeline;
  std::string error;
  ASSERT_TRUE(timePlay(recording, timeline, error)) << error;
  ASSERT_EQ(timeline.passMs.size(), recording.ending.passes);
  // 39 title passes read no clock; the 40th reads first, then spins
  // through the host's draws.
  for (std::size_t i = 0; i < 39; ++i) EXPECT_EQ(timeline.passMs[i], 666 * (i + 1) / 40) << i;
  EXPECT_GT(timeline.passMs[39], 666u);
  for (std::size_t i = 1; i < timeline.passMs.size(); ++i)
    ASSERT_LE(timeline.passMs[i - 1], timeline.passMs[i]) << i;
  EXPECT_GT(timeline.lengthMs(), 85'000u);
  // Started at start-up, stopped at the shut-down.
  ASSERT_EQ(timeline.sound.size(), 2u);
  EXPECT_TRUE(timeline.sound[0].on);
  EXPECT_EQ(timeline.sound[0].atMs, 0u);
  EXPECT_FALSE(timeline.sound[1].on);
  EXPECT_EQ(timeline.sound[1].atMs, timeline.lengthMs());
}

TEST(PlayTimelineTest, SoundOnAtIsTheLastChangeByThen) {
  PlayTimeline timeline;
  timeline.sound = {{0, true}, {1000, false}, {2500, true}, {2500, false}, {4000, true}};
  const std::pair<std::uint64_t, bool> cases[] = {{0, true},     {999, true},   {1000, false},
                                                  {2499, false}, {2500, false}, {3999, false},
                                                  {4000, true},  {99'999, true}};
  for (const auto& [ms, on] : cases) EXPECT_EQ(timeline.soundOnAt(ms), on) << ms;
  EXPECT_FALSE(PlayTimeline{}.soundOnAt(0));
}

// The frames of every pass of a play, drawn: pass p's on screen at [p - 1],
// the one before it where p presents nothing.
std::vector<std::vector<std::uint16_t>> everyPassFrame(const replay::Replay& recording,
                                                       std::size_t passes) {
  std::vector<std::vector<std::uint16_t>> frames;
  replay::CapturedRun run;
  std::string error;
  EXPECT_TRUE(run.start(recording, false, error)) << error;
  std::vector<std::uint16_t> shown(240 * 320, 0);
  for (std::size_t pass = 1; pass <= passes; ++pass) {
    run.player().runPass();
    if (const std::uint16_t* frame = run.screen().takeFrame())
      shown.assign(frame, frame + 240 * 320);
    frames.push_back(shown);
  }
  run.player().finish();
  return frames;
}

TEST(PlayFramesTest, EachMomentGetsTheFrameOfTheLastPassUpByThen) {
  const replay::Replay recording = load("closed.replay");
  PlayTimeline timeline;
  std::string error;
  ASSERT_TRUE(timePlay(recording, timeline, error)) << error;
  const auto expected = everyPassFrame(recording, timeline.passMs.size());
  const std::vector<std::uint16_t> black(240 * 320, 0);
  // From the start and from the middle (the passes before it are not drawn).
  for (const std::uint64_t fromPass :
       {std::uint64_t{0}, std::uint64_t{timeline.passMs.size() / 2}}) {
    SCOPED_TRACE(fromPass);
    std::vector<std::uint64_t> moments;
    for (std::uint64_t pass = fromPass + 1; pass <= timeline.passMs.size(); ++pass) {
      const std::uint64_t ms = timeline.passMs[pass - 1];
      if (ms > 0 && (moments.empty() || ms - 1 > moments.back())) moments.push_back(ms - 1);
      if (moments.empty() || ms > moments.back()) moments.push_back(ms);
    }
    moments.push_back(timeline.lengthMs() + 1000);
    replay::PlayFrames frames;
    ASSERT_TRUE(frames.start(recording, timeline, moments.front(), error)) << error;
    const std::uint16_t* before = nullptr;
    std::vector<std::uint16_t> last;
    for (const std::uint64_t ms : moments) {
      bool fresh = false;
      const std::uint16_t* pixels = frames.frameAt(ms, fresh);
      const std::uint64_t pass = timeline.passAt(ms);
      const std::vector<std::uint16_t>& want = pass == 0 ? black : expected[pass - 1];
      ASSERT_TRUE(std::equal(want.begin(), want.end(), pixels))
          << "at " << ms << " ms, pass " << pass;
      EXPECT_EQ(fresh, before == nullptr || last != want) << "at " << ms << " ms";
      before = pixels;
      last = want;
    }
    EXPECT_TRUE(frames.anyFrame());
    frames.finish();
  }
}

TEST(SoundTrackTest, HeardIsWhetherTheLoopPlaysInTheSpan) {
  const std::vector<SoundChange> sound = {{0, true}, {1000, false}, {2500, true}, {4000, false}};
  EXPECT_TRUE(soundHeard(sound, 0, 500));
  EXPECT_TRUE(soundHeard(sound, 900, 1200));
  EXPECT_FALSE(soundHeard(sound, 1000, 2500));
  EXPECT_FALSE(soundHeard(sound, 1200, 2400));
  EXPECT_TRUE(soundHeard(sound, 2000, 3000));
  EXPECT_FALSE(soundHeard(sound, 4000, 9000));
  EXPECT_FALSE(soundHeard({}, 0, 1000));
}

class SoundTrackFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    track = new SoundTrack;
    ASSERT_TRUE(track->load(error)) << error;
  }
  static void TearDownTestSuite() { delete track; }
  static SoundTrack* track;
};
SoundTrack* SoundTrackFixture::track = nullptr;

TEST_F(SoundTrackFixture, TheLoopIsTwentyFourSecondsAtTheTrackRate) {
  EXPECT_EQ(track->loop().size(), 24u * TRACK_RATE);
}

TEST_F(SoundTrackFixture, EachStartPlaysTheLoopFromItsStartAndStopsAreSilent) {
  const std::vector<SoundChange> sound = {{0, true}, {1000, false}, {2500, true}};
  std::vector<std::int16_t> out(4 * TRACK_RATE, 1);
  track->render(sound, 0, out.size(), out.data());
  const auto& loop = track->loop();
  for (std::size_t i = 0; i < 48'000; ++i) ASSERT_EQ(out[i], loop[i]) << i;
  for (std::size_t i = 48'000; i < 120'000; ++i) ASSERT_EQ(out[i], 0) << i;
  for (std::size_t i = 120'000; i < out.size(); ++i) ASSERT_EQ(out[i], loop[i - 120'000]) << i;
  // Rendered in pieces from a later start, the same samples.
  std::vector<std::int16_t> piece(1000);
  track->render(sound, 119'500, piece.size(), piece.data());
  EXPECT_TRUE(std::equal(piece.begin(), piece.end(), out.begin() + 119'500));
}

TEST_F(SoundTrackFixture, TheLoopGoesRoundWithoutAGap) {
  const auto& loop = track->loop();
  const std::vector<SoundChange> sound = {{0, true}};
  std::vector<std::int16_t> out(20);
  track->render(sound, loop.size() - 10, out.size(), out.data());
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(out[i], loop[loop.size() - 10 + i]);
  for (std::size_t i = 10; i < 20; ++i) EXPECT_EQ(out[i], loop[i - 10]);
}

TEST(ResampleTest, ASineKeepsItsPitchAndLevelAcrossTheJoin) {
  // 45 cycles in a loop of 2205 samples at 22050 Hz (450 Hz), which
  // resamples to a whole 4800.
  constexpr int RATE = 22050;
  constexpr int SAMPLES = 2205;
  std::vector<std::int16_t> loop(SAMPLES);
  for (int i = 0; i < SAMPLES; ++i)
    loop[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
        std::lround(10000 * std::sin(2 * std::numbers::pi * 45 * i / SAMPLES)));
  const std::vector<std::int16_t> out = resampleLoop(loop, RATE);
  ASSERT_EQ(out.size(), static_cast<std::size_t>(SAMPLES) * TRACK_RATE / RATE);
  double worst = 0;
  for (std::size_t n = 0; n < out.size(); ++n) {
    const double expected = 10000 * std::sin(2 * std::numbers::pi * 45 * static_cast<double>(n) /
                                             static_cast<double>(out.size()));
    worst = std::max(worst, std::abs(out[n] - expected));
  }
  // Within a few hundredths of the level everywhere, the join included.
  EXPECT_LT(worst, 300) << worst;
}

// A sink in memory, for the container's bytes.
class MemorySink final : public ByteSink {
 public:
  std::string bytes;
  bool append(std::string_view more) override {
    bytes.append(more);
    return true;
  }
  bool patch(std::uint64_t at, std::string_view more) override {
    if (at + more.size() > bytes.size()) return false;
    bytes.replace(at, more.size(), more);
    return true;
  }
  std::uint64_t size() const override { return bytes.size(); }
};

std::uint64_t readBigEndian(const std::string& bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

TEST(WebmWriterTest, SizesDurationAndCuesAreFilledInAtTheEnd) {
  MemorySink sink;
  WebmWriter writer(sink);
  WebmTracks tracks;
  tracks.width = 480;
  tracks.height = 640;
  tracks.audio = true;
  tracks.preSkip = 312;
  ASSERT_TRUE(writer.begin(tracks));
  const std::uint8_t frame[3] = {1, 2, 3};
  ASSERT_TRUE(writer.addAudio(0, frame, 3));
  ASSERT_TRUE(writer.addVideo(0, frame, 3, true));
  ASSERT_TRUE(writer.addVideo(17, frame, 3, false));
  ASSERT_TRUE(writer.addVideo(5000, frame, 3, true));
  ASSERT_TRUE(writer.addVideo(40000, frame, 3, false));  // past a block's reach: a new cluster
  ASSERT_TRUE(writer.finish(40016.0));
  const std::string& out = sink.bytes;
  // The segment's eight-byte size reaches exactly to the end of the file.
  const std::size_t segment = out.find("\x18\x53\x80\x67");
  ASSERT_NE(segment, std::string::npos);
  EXPECT_EQ(static_cast<unsigned char>(out[segment + 4]), 0x01);
  EXPECT_EQ(readBigEndian(out, segment + 5, 7), out.size() - (segment + 12));
  // The duration, as a big-endian double.
  const std::size_t duration = out.find("\x44\x89\x88");
  ASSERT_NE(duration, std::string::npos);
  const std::uint64_t bits = readBigEndian(out, duration + 3, 8);
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  EXPECT_EQ(value, 40016.0);
  // Three clusters: at 0, at the key frame at 5 s, and at 40 s.
  std::size_t clusters = 0;
  for (std::size_t at = out.find("\x1f\x43\xb6\x75"); at != std::string::npos;
       at = out.find("\x1f\x43\xb6\x75", at + 1))
    ++clusters;
  EXPECT_EQ(clusters, 3u);
  // The seek head's cues entry points at the cues.
  const std::size_t cues = out.rfind("\x1c\x53\xbb\x6b");
  ASSERT_NE(cues, std::string::npos);
  const std::size_t cuesSeek = out.find(std::string("\x53\xab\x84\x1c\x53\xbb\x6b", 7));
  ASSERT_NE(cuesSeek, std::string::npos);
  EXPECT_EQ(readBigEndian(out, cuesSeek + 7 + 3, 8), cues - (segment + 12));
}

}  // namespace
}  // namespace korvanix::headless
