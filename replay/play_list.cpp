#include "replay/play_list.hpp"

#include <charconv>
#include <ctime>

#include "app/app.hpp"
#include "game/game_record.hpp"

namespace korvanix::replay {

namespace {

template <typename Number>
bool number(std::string_view text, Number& out) {
  const char* end = text.data() + text.size();
  const auto parsed = std::from_chars(text.data(), end, out);
  return !text.empty() && parsed.ec == std::errc() && parsed.ptr == end;
}

std::string localTime(std::int64_t secondsSinceEpoch, const char* format) {
  const auto seconds = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

}  // namespace

std::string aboutText(const PlayAbout& about) {
  return "date " + about.date + "\nlength " + std::to_string(about.lengthMs) + "\nscore " +
         std::to_string(about.score) + "\nended " + about.ending + "\n";
}

bool readAbout(std::string_view text, PlayAbout& about) {
  int found = 0;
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
    } else {
      return false;
    }
    ++found;
  }
  return found == 4;
}

std::string playDate(std::int64_t secondsSinceEpoch) {
  return localTime(secondsSinceEpoch, "%Y-%m-%d %H:%M:%S");
}

std::string playStamp(std::int64_t secondsSinceEpoch) {
  return localTime(secondsSinceEpoch, "%Y%m%d-%H%M%S");
}

std::vector<std::string> playsToLetGo(const std::vector<PlayAbout>& newestFirst) {
  const std::size_t count = newestFirst.size();
  std::vector<bool> kept(count, false);
  for (std::size_t i = 0; i < count && i < KEEP_LAST; ++i) kept[i] = true;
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

void PlayWatch::before() {
  screen = app::app.screenState;
  loss.before();
}

void PlayWatch::after() {
  const std::int32_t now = app::app.screenState;
  playEnded = false;
  if (now == app::SCREEN_PLAYING && app::app.running) {
    played = true;
    score = app::record().score;
  }
  const std::int32_t was = screen;
  // Until the next pass, the run stands where this one left it.
  screen = now;
  if (was != app::SCREEN_PLAYING) return;
  if (now == app::SCREEN_TITLE) last = PlayEnding::Exit;
  if (now == app::SCREEN_GAME_OVER) last = loss.cause();
  playEnded = played && now != app::SCREEN_PLAYING;
}

PlayEnding PlayWatch::ending() const {
  return screen == app::SCREEN_PLAYING ? PlayEnding::ClosedDuringPlay : last;
}

}  // namespace korvanix::replay
