// The profile parser on any bytes: at most five values, and what it reads
// written out again reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/profile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvanix::game;
  std::int32_t values[PROFILE_FIELD_COUNT] = {};
  std::int32_t* const fields[PROFILE_FIELD_COUNT] = {&values[0], &values[1], &values[2], &values[3],
                                                     &values[4]};
  const int read =
      parseProfileValues(std::string_view(reinterpret_cast<const char*>(data), size), fields);
  if (read < 0 || read > PROFILE_FIELD_COUNT) std::abort();
  const std::string again = formatProfileValues(values);
  std::int32_t back[PROFILE_FIELD_COUNT] = {};
  std::int32_t* const backFields[PROFILE_FIELD_COUNT] = {&back[0], &back[1], &back[2], &back[3],
                                                         &back[4]};
  if (parseProfileValues(again, backFields) != PROFILE_FIELD_COUNT) std::abort();
  for (int i = 0; i < PROFILE_FIELD_COUNT; ++i) {
    if (back[i] != values[i]) std::abort();
  }
  return 0;
}
