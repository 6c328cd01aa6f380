#include "backends/headless/play_timeline.hpp"

#include <charconv>

namespace korvanix::headless {

bool parseMoment(const std::string& text, const PlayTimeline& timeline, std::uint64_t& ms,
                 std::string& error) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  auto number = [](const char*& at, const char* stop, std::uint64_t& value) {
    if (at == stop || *at < '0' || *at > '9') return false;
    const auto parsed = std::from_chars(at, stop, value);
    if (parsed.ec != std::errc()) return false;
    at = parsed.ptr;
    return true;
  };
  if (!text.empty() && text[0] == '#') {
    const char* at = begin + 1;
    std::uint64_t pass = 0;
    if (!number(at, end, pass) || at != end) {
      error = "a pass is #P, P a whole number, not " + text;
      return false;
    }
    if (pass == 0 || pass > timeline.passMs.size()) {
      error =
          "the play has passes 1 to " + std::to_string(timeline.passMs.size()) + ", not " + text;
      return false;
    }
    ms = timeline.passMs[pass - 1];
    return true;
  }
  const char* at = begin;
  std::uint64_t first = 0;
  std::uint64_t seconds = 0;
  bool ok = number(at, end, first) && first < 1'000'000'000;
  if (ok && at != end && *at == ':') {
    ++at;
    const char* secondsAt = at;
    ok = number(at, end, seconds) && at - secondsAt == 2 && seconds < 60;
    seconds += first * 60;
  } else {
    seconds = first;
  }
  std::uint64_t thousandths = 0;
  if (ok && at != end && *at == '.') {
    ++at;
    int digits = 0;
    for (; at != end && *at >= '0' && *at <= '9' && digits < 3; ++at, ++digits)
      thousandths = thousandths * 10 + static_cast<std::uint64_t>(*at - '0');
    ok = digits > 0;
    for (; digits < 3; ++digits) thousandths *= 10;
  }
  if (!ok || at != end) {
    error = "a moment is SS, MM:SS (seconds to three decimals) or #P, not " + text;
    return false;
  }
  ms = seconds * 1000 + thousandths;
  return true;
}

}  // namespace korvanix::headless
