#include "replay/play_list.hpp"

#include <charconv>

#include "platform/wall_clock.hpp"

namespace korvanix::replay {

namespace {

template <typename Number>
bool number(std::string_view text, Number& out) {
  const char* end = text.data() + text.size();
  const auto parsed = std::from_chars(text.data(), end, out);
  return !text.empty() && parsed.ec == std::errc() && parsed.ptr == end;
}

}  // namespace

std::string aboutText(const PlayAbout& about) {
  std::string text = "date " + about.date + "\nlength " + std::to_string(about.lengthMs) +
                     "\nscore " + std::to_string(about.score) + "\nended " + about.ending + "\n";
  if (about.play.named()) {
    text += "play ";
    appendHex(text, about.play.id);
    text += ' ' + std::to_string(about.play.startedSeconds) + '\n';
  }
  if (about.keptSeconds > 0) text += "kept " + std::to_string(about.keptSeconds) + '\n';
  return text;
}

bool readAbout(std::string_view text, PlayAbout& about) {
  int found = 0;
  about.play = {};
  about.keptSeconds = 0;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return false;
    const std::string_view key = line.substr(0, space);
    const std::string_view value = line.substr(space + 1);
    if (key == "date") {
      about.date = value;
    } else if (key == "length") {
      if (!number(value, about.lengthMs)) return false;
    } else if (key == "score") {
      if (!number(value, about.score)) return false;
    } else if (key == "ended") {
      about.ending = value;
    } else if (key == "play" && about.play.id == 0) {
      const std::size_t gap = value.find(' ');
      if (gap != 16 || !number(value.substr(gap + 1), about.play.startedSeconds)) return false;
      for (const char c : value.substr(0, gap)) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (!hex) return false;
        about.play.id =
            about.play.id << 4 | static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
      }
      if (about.play.id == 0) return false;
      continue;
    } else if (key == "kept" && about.keptSeconds == 0) {
      if (!number(value, about.keptSeconds) || about.keptSeconds == 0) return false;
      continue;
    } else {
      return false;
    }
    ++found;
  }
  return found == 4;
}

std::string playDate(std::uint64_t secondsSinceEpoch) {
  return platform::localDateText(secondsSinceEpoch);
}

std::string playStamp(std::uint64_t secondsSinceEpoch) {
  return platform::localStampText(secondsSinceEpoch);
}

void sortNewestFirst(std::vector<PlayAbout>& plays) {
  // By insertion, as they are few: the page downloads every byte of a
  // sort's template.
  auto newer = [](const PlayAbout& a, const PlayAbout& b) {
    return a.keptSeconds != b.keptSeconds ? a.keptSeconds > b.keptSeconds : a.name > b.name;
  };
  for (std::size_t i = 1; i < plays.size(); ++i) {
    for (std::size_t j = i; j > 0 && newer(plays[j], plays[j - 1]); --j)
      std::swap(plays[j - 1], plays[j]);
  }
}

std::vector<std::string> playsToLetGo(const std::vector<PlayAbout>& newestFirst,
                                      std::string_view justKept) {
  const std::size_t count = newestFirst.size();
  std::vector<bool> kept(count, false);
  for (std::size_t i = 0; i < count && i < KEEP_LAST; ++i) kept[i] = true;
  for (std::size_t i = 0; i < count; ++i) {
    if (!justKept.empty() && newestFirst[i].name == justKept) kept[i] = true;
  }
  // The best, one at a time: the higher score first, of equal scores the
  // newer. A few loops, not a sort: the page downloads every byte of this.
  std::vector<bool> best(count, false);
  for (std::size_t round = 0; round < KEEP_BEST; ++round) {
    std::size_t pick = count;
    for (std::size_t i = 0; i < count; ++i) {
      if (newestFirst[i].damaged || best[i]) continue;
      if (pick == count || newestFirst[i].score > newestFirst[pick].score) pick = i;
    }
    if (pick == count) break;
    best[pick] = true;
    kept[pick] = true;
  }
  std::vector<std::string> going;
  for (std::size_t i = 0; i < count; ++i) {
    if (!kept[i]) going.push_back(newestFirst[i].name);
  }
  return going;
}

}  // namespace korvanix::replay
