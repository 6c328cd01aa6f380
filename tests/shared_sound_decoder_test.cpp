// The desktop decodes the shipped MP3 to the loop the page plays: exactly
// one loop long, and joining its end to its start without a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "backends/shared/sound_data.hpp"
#include "backends/shared/sound_decoder.hpp"
#include "backends/shared/sound_loop_cut.hpp"
#include "res/sound_loop.hpp"

namespace {

using korvanix::shared::backgroundLoop;
using korvanix::shared::decodeMp3;
namespace res = korvanix::res;

int step(std::int16_t a, std::int16_t b) {
  return std::abs(static_cast<int>(a) - static_cast<int>(b));
}

TEST(SdlSoundDecoder, GaplessDecodeHasTheFileExactLength) {
  std::vector<std::int16_t> samples;
  std::string error;
  ASSERT_TRUE(decodeMp3(res::embedded::sound_loop, res::embedded::sound_loop_size, res::SOUND_RATE,
                        samples, error))
      << error;
  // The encoder's delay and padding are gone: what was encoded comes back.
  EXPECT_EQ(samples.size(), static_cast<std::size_t>(res::SOUND_FILE_SAMPLES));
}

// Either decoder's samples: the loop starts past the lead-in, one loop
// long, and samples one short of holding it are refused, not read past.
TEST(SdlSoundDecoder, TheLoopIsCutFromWhateverDecoded) {
  const std::size_t whole = res::SOUND_LOOP_START + res::SOUND_LOOP_SAMPLES;
  std::vector<std::int16_t> decoded(whole);
  for (std::size_t i = 0; i < decoded.size(); ++i) decoded[i] = static_cast<std::int16_t>(i % 997);
  std::vector<std::int16_t> loop;
  std::string error;
  ASSERT_TRUE(korvanix::shared::cutBackgroundLoop(decoded, loop, error)) << error;
  ASSERT_EQ(loop.size(), static_cast<std::size_t>(res::SOUND_LOOP_SAMPLES));
  EXPECT_EQ(loop.front(), decoded[res::SOUND_LOOP_START]);
  EXPECT_EQ(loop.back(), decoded.back());

  decoded.pop_back();
  loop.assign(3, 7);
  EXPECT_FALSE(korvanix::shared::cutBackgroundLoop(decoded, loop, error));
  EXPECT_EQ(error, "the background sound is shorter than its loop");
}

TEST(SdlSoundDecoder, LoopJoinsWithoutAJump) {
  std::vector<std::int16_t> loop;
  std::string error;
  ASSERT_TRUE(backgroundLoop(loop, error)) << error;
  ASSERT_EQ(loop.size(), static_cast<std::size_t>(res::SOUND_LOOP_SAMPLES));
  std::vector<int> steps;
  for (std::size_t i = 1; i < loop.size(); ++i) steps.push_back(step(loop[i - 1], loop[i]));
  std::sort(steps.begin(), steps.end());
  const int typical = steps[steps.size() / 2];
  ASSERT_GT(typical, 0) << "the loop is silent";
  // Played round, the loop goes on from its last sample as the file goes on
  // past it: what follows the end in the file is the loop's own start, to
  // less than a typical step of the music, so the join makes no click.
  std::vector<std::int16_t> file;
  ASSERT_TRUE(decodeMp3(res::embedded::sound_loop, res::embedded::sound_loop_size, res::SOUND_RATE,
                        file, error))
      << error;
  const std::size_t end = res::SOUND_LOOP_START + res::SOUND_LOOP_SAMPLES;
  for (std::size_t k = 0; k < 8; ++k) {
    EXPECT_LT(step(file[end + k], loop[k]), typical) << "sample " << k << " after the join";
    EXPECT_EQ(file[res::SOUND_LOOP_START + k], loop[k]);
  }
}

TEST(SdlSoundDecoder, RejectsWhatIsNoMp3) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"empty", {}},
      {"text", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'm', 'p', '3'}},
      {"a cut header", {0xFF, 0xF3}},
  };
  for (const Case& c : cases) {
    std::vector<std::int16_t> samples;
    std::string error;
    EXPECT_FALSE(decodeMp3(c.bytes.data(), c.bytes.size(), res::SOUND_RATE, samples, error))
        << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

TEST(SdlSoundDecoder, RefusesAnotherRateRatherThanPlayingAtTheWrongSpeed) {
  std::vector<std::int16_t> samples;
  std::string error;
  EXPECT_FALSE(
      decodeMp3(res::embedded::sound_loop, res::embedded::sound_loop_size, 44100, samples, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
