/*
 * Reads the system clock, words a time in the local zone and draws random numbers. Both text
 * functions share localTime(), whose flag picks the spaced form or the stamp. It has one body for
 * the browser and one for the C library, and the two must lay out the fields alike.
 */
#include "platform/wall_clock.hpp"

#include <ctime>
#include <random>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

namespace korvanix::platform {

namespace {

#ifdef __EMSCRIPTEN__
// The browser's own clock and zone, so the page carries no time-zone code
// of its own.
EM_JS(void, korvanix_js_local_time, (double seconds, int stamp, char* into, int size), {
  var at = new Date(seconds * 1000);
  var two = function(n) {
    // Pads to two digits, so 7 becomes "07" and every stamp keeps its columns.
    return (n < 10 ? "0" : "") + n;
  };
  var day = at.getFullYear() + (stamp ? "" : "-") + two(at.getMonth() + 1) + (stamp ? "" : "-") +
            two(at.getDate());
  var time = two(at.getHours()) + (stamp ? "" : ":") + two(at.getMinutes()) + (stamp ? "" : ":") +
             two(at.getSeconds());
  stringToUTF8(day + (stamp ? "-" : " ") + time, into, size);
});

std::string localTime(std::uint64_t secondsSinceEpoch, bool stamp) {
  char text[32] = {};
  korvanix_js_local_time(static_cast<double>(secondsSinceEpoch), stamp ? 1 : 0, text, sizeof text);
  return text;
}
#else
std::string localTime(std::uint64_t secondsSinceEpoch, bool stamp) {
  const auto seconds = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  char text[32];
  const std::size_t length =
      std::strftime(text, sizeof text, stamp ? "%Y%m%d-%H%M%S" : "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, length);
}
#endif

}  // namespace

std::uint64_t secondsSinceEpoch() {
  const std::time_t now = std::time(nullptr);
  // std::time gives -1 on failure, which would turn into an enormous unsigned date; 0 is returned
  // instead.
  return now > 0 ? static_cast<std::uint64_t>(now) : 0;
}

std::string localDateText(std::uint64_t secondsSinceEpoch) {
  return localTime(secondsSinceEpoch, false);
}

std::string localStampText(std::uint64_t secondsSinceEpoch) {
  return localTime(secondsSinceEpoch, true);
}

std::uint64_t uniqueNumber() {
  std::random_device device;
  // Two 32-bit draws fill the high and low halves; a zero is drawn again.
  std::uint64_t number = 0;
  while (number == 0) number = std::uint64_t{device()} << 32 | device();
  return number;
}

}  // namespace korvanix::platform
