#include "platform/log.hpp"

#include <cstdarg>
#include <cstdio>

namespace korvanix::platform {

namespace {
bool lost = false;
}

void log(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (std::fprintf(stderr, "korvanix: %s\n", line) < 0) lost = true;
}

bool logLost() {
  return lost;
}

std::string printable(std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += HEX[byte >> 4];
      out += HEX[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace korvanix::platform
