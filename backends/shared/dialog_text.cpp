#include "backends/shared/dialog_text.hpp"

#include <algorithm>

namespace korvanix::shared {

namespace {

bool continues(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::size_t charactersIn(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !continues(c); }));
}

// The bytes of the first `characters` characters of `text`.
std::size_t bytesOf(std::string_view text, std::size_t characters) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < text.size(); ++at) {
    if (!continues(text[at]) && seen++ == characters) break;
  }
  return at;
}

void wrapLine(std::string_view line, std::size_t columns, std::string& out) {
  std::string current;
  std::size_t currentColumns = 0;
  bool emitted = false;
  auto emit = [&] {
    if (emitted) out += '\n';
    out += current;
    emitted = true;
    current.clear();
    currentColumns = 0;
  };
  std::size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ') {
      ++at;
      continue;
    }
    const std::size_t end = std::min(line.find(' ', at), line.size());
    std::string_view word = line.substr(at, end - at);
    at = end;
    std::size_t wordColumns = charactersIn(word);
    while (wordColumns > columns) {
      if (currentColumns > 0) emit();
      const std::size_t cut = bytesOf(word, columns);
      current.assign(word.substr(0, cut));
      emit();
      word.remove_prefix(cut);
      wordColumns -= columns;
    }
    if (wordColumns == 0) continue;
    if (currentColumns == 0) {
      current.assign(word);
      currentColumns = wordColumns;
    } else if (currentColumns + 1 + wordColumns <= columns) {
      current += ' ';
      current += word;
      currentColumns += 1 + wordColumns;
    } else {
      emit();
      current.assign(word);
      currentColumns = wordColumns;
    }
  }
  if (currentColumns > 0 || !emitted) emit();
}

}  // namespace

std::string wrapForBox(std::string_view text, std::size_t columns) {
  columns = std::max<std::size_t>(columns, 1);
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    wrapLine(text.substr(start, end == std::string_view::npos ? text.size() - start : end - start),
             columns, out);
    if (end == std::string_view::npos) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace korvanix::shared
