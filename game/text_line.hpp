// A console text line: 128 characters holding zero-terminated text.
#pragma once
#include <cstddef>

namespace korvanix::game {

inline constexpr std::size_t TEXT_LINE_SIZE = 128;

struct TextLine {
  char text[TEXT_LINE_SIZE] = {};
  const char* c_str() const { return text; }
};

}  // namespace korvanix::game
