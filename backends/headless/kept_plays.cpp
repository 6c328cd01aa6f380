#include "backends/headless/kept_plays.hpp"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/log.hpp"
#include "platform/profile_file.hpp"
#include "platform/user_folders.hpp"
#include "replay/replay_file.hpp"

namespace korvanix::headless {

namespace {

constexpr const char* REPLAY_SUFFIX = ".replay";
constexpr const char* ABOUT_SUFFIX = ".about";

std::vector<std::string> playNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string file = entry->d_name;
    const std::size_t suffix = std::string(REPLAY_SUFFIX).size();
    if (file.size() > suffix && file.compare(file.size() - suffix, suffix, REPLAY_SUFFIX) == 0) {
      names.push_back(file.substr(0, file.size() - suffix));
    }
  }
  ::closedir(dir);
  // Names begin with the date and time: newest first. By insertion, as
  // they are few: the page downloads every byte of a sort's template.
  for (std::size_t i = 1; i < names.size(); ++i) {
    for (std::size_t j = i; j > 0 && names[j - 1] < names[j]; --j)
      std::swap(names[j - 1], names[j]);
  }
  return names;
}

}  // namespace

std::string playsFolder() {
  const std::string state = platform::userFolder(platform::UserFolder::State);
  return state.empty() ? std::string() : state + "/korvanix/plays";
}

std::string newPlayName(const std::string& folder, std::int64_t secondsSinceEpoch) {
  return newPlayName(folder, replay::playStamp(secondsSinceEpoch));
}

std::string newPlayName(const std::string& folder, const std::string& stamp) {
  std::string name = stamp;
  for (int again = 2; ::access((folder + "/" + name + REPLAY_SUFFIX).c_str(), F_OK) == 0; ++again) {
    name = stamp + "-" + std::to_string(again);
  }
  return name;
}

bool keepPlay(const std::string& folder, const std::string& replayText, const PlayAbout& about,
              std::string& error) {
  if (!platform::makeFolders(folder, error)) return false;
  const std::string base = folder + "/" + about.name;
  // The about lines last: a play is listed whole or as damaged, never half.
  if (!platform::replaceProfileText(base + REPLAY_SUFFIX, replayText, error) ||
      !platform::replaceProfileText(base + ABOUT_SUFFIX, replay::aboutText(about), error)) {
    return false;
  }
  for (const std::string& name : replay::playsToLetGo(listPlays(folder))) {
    std::remove((folder + "/" + name + ABOUT_SUFFIX).c_str());
    std::remove((folder + "/" + name + REPLAY_SUFFIX).c_str());
  }
  return true;
}

std::vector<PlayAbout> listPlays(const std::string& folder) {
  std::vector<PlayAbout> plays;
  for (const std::string& name : playNames(folder)) {
    PlayAbout play;
    play.name = name;
    std::string text;
    std::string error;
    replay::Replay replay;
    replay::ReplayError damage;
    if (platform::readPlayerFile(folder + "/" + name + ABOUT_SUFFIX, text, error) !=
            platform::ReadResult::Read ||
        !replay::readAbout(text, play)) {
      play.damaged = true;
      play.damage = "its lines about it cannot be read";
    } else if (replay::loadReplay(folder + "/" + name + REPLAY_SUFFIX, replay, damage) !=
               replay::LoadResult::Loaded) {
      play.damaged = true;
      play.damage = damage.line > 0 ? "line " + std::to_string(damage.line) + ": " + damage.message
                                    : damage.message;
    }
    plays.push_back(std::move(play));
  }
  return plays;
}

std::string pickPlay(const std::string& folder, const std::string& which, std::string& error) {
  const std::vector<PlayAbout> plays = listPlays(folder);
  const PlayAbout* picked = nullptr;
  if (which == "last") {
    for (const PlayAbout& play : plays) {
      if (!play.damaged) {
        picked = &play;
        break;
      }
    }
  } else if (which == "best") {
    for (const PlayAbout& play : plays) {
      if (!play.damaged && (picked == nullptr || play.score > picked->score)) picked = &play;
    }
  } else {
    std::size_t number = 0;
    const bool digits =
        !which.empty() && which.size() < 6 &&
        std::all_of(which.begin(), which.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) number = std::stoul(which);
    if (number >= 1 && number <= plays.size()) picked = &plays[number - 1];
  }
  if (picked == nullptr) {
    error = plays.empty() ? "no play is kept in " + folder
                          : "no kept play " + which + " (korvanix --plays lists them)";
    return {};
  }
  if (picked->damaged) {
    error = "kept play " + which + " is damaged: " + picked->damage;
    return {};
  }
  return folder + "/" + picked->name + REPLAY_SUFFIX;
}

std::string formatPlays(const std::vector<PlayAbout>& plays) {
  std::string out;
  for (std::size_t i = 0; i < plays.size(); ++i) {
    const PlayAbout& play = plays[i];
    char line[512];
    if (play.damaged) {
      std::snprintf(line, sizeof line, "%2zu  %s  damaged: %s\n", i + 1, play.name.c_str(),
                    platform::printable(play.damage).c_str());
    } else {
      const std::uint64_t seconds = play.lengthMs / 1000;
      std::snprintf(line, sizeof line, "%2zu  %s  %3llu:%02llu  score %lld  %s\n", i + 1,
                    platform::printable(play.date).c_str(),
                    static_cast<unsigned long long>(seconds / 60),
                    static_cast<unsigned long long>(seconds % 60),
                    static_cast<long long>(play.score), platform::printable(play.ending).c_str());
    }
    out += line;
  }
  return out;
}

}  // namespace korvanix::headless
