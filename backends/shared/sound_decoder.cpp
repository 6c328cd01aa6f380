#include "backends/shared/sound_decoder.hpp"

#include <mpg123.h>

#include <memory>
#include <string>

#include "backends/shared/sound_data.hpp"
#include "backends/shared/sound_loop_cut.hpp"

namespace korvanix::shared {

namespace {

struct HandleCloser {
  void operator()(mpg123_handle* handle) const { mpg123_delete(handle); }
};

}  // namespace

bool decodeMp3(const std::uint8_t* data, std::size_t size, long rate,
               std::vector<std::int16_t>& samples, std::string& error) {
  samples.clear();
  mpg123_init();  // needed by libmpg123 before 1.27, harmless after
  int status = MPG123_OK;
  const std::unique_ptr<mpg123_handle, HandleCloser> handle(mpg123_new(nullptr, &status));
  if (!handle) {
    error = mpg123_plain_strerror(status);
    return false;
  }
  mpg123_handle* const mh = handle.get();
  // Gapless: the decoder's delay and the encoder's padding are cut away, as
  // LAME's header describes them. Quiet: reasons come back through `error`.
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
  // One output format only, so a file of another kind fails rather than
  // playing at the wrong speed.
  if (mpg123_format_none(mh) != MPG123_OK ||
      mpg123_format(mh, rate, MPG123_MONO, MPG123_ENC_SIGNED_16) != MPG123_OK ||
      mpg123_open_feed(mh) != MPG123_OK) {
    error = mpg123_strerror(mh);
    return false;
  }
  const unsigned char* input = data;
  std::size_t inputSize = size;
  unsigned char chunk[8192];
  for (;;) {
    std::size_t produced = 0;
    status = mpg123_decode(mh, input, inputSize, chunk, sizeof chunk, &produced);
    // The whole file goes in with the first call.
    input = nullptr;
    inputSize = 0;
    const auto* first = reinterpret_cast<const std::int16_t*>(chunk);
    samples.insert(samples.end(), first, first + produced / sizeof(std::int16_t));
    if (status == MPG123_NEW_FORMAT || (status == MPG123_OK && produced > 0)) continue;
    if (status == MPG123_OK || status == MPG123_NEED_MORE || status == MPG123_DONE) break;
    error = mpg123_strerror(mh);
    return false;
  }
  if (samples.empty()) {
    error = "the sound holds no audio";
    return false;
  }
  // libmpg123 would resample another rate, coarsely; the loop is made at one.
  mpg123_frameinfo frame{};
  if (mpg123_info(mh, &frame) != MPG123_OK || frame.rate != rate) {
    error = "the sound is not at " + std::to_string(rate) + " Hz";
    samples.clear();
    return false;
  }
  return true;
}

bool backgroundLoop(std::vector<std::int16_t>& loop, std::string& error) {
  std::vector<std::int16_t> decoded;
  if (!decodeMp3(res::embedded::sound_loop, res::embedded::sound_loop_size, res::SOUND_RATE,
                 decoded, error)) {
    return false;
  }
  return cutBackgroundLoop(decoded, loop, error);
}

}  // namespace korvanix::shared
