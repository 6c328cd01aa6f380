/*
 * Stores each play as a pair of files, NAME.replay and NAME.about, with no index and nothing
 * cached between calls: the folder itself is the record. readFolder sorts what lies there into our
 * plays, strangers and abouts left alone, and both keeping and listing start from it. keepPlay
 * writes the pair, then reads the folder a second time to choose what goes. The order readFolder
 * gives is also the numbering that formatPlays prints and pickPlay accepts, so changing the sort
 * changes which play a number means.
 */
#include "backends/shared/kept_plays.hpp"

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/folder.hpp"
#include "platform/log.hpp"
#include "platform/profile_file.hpp"
#include "platform/user_folders.hpp"
#include "platform/wall_clock.hpp"
#include "replay/recorder.hpp"
#include "replay/replay_file.hpp"

namespace korvanix::shared {

namespace {

constexpr std::string_view REPLAY_SUFFIX = ".replay";
constexpr std::string_view ABOUT_SUFFIX = ".about";
// Our about lines are a few dozen bytes; anything much larger is not ours.
constexpr std::size_t ABOUT_READ_LIMIT = 4096;

bool endsWith(const std::string& name, std::string_view suffix) {
  // Strictly longer, so a bare suffix does not match and the NAME that readFolder cuts off has at
  // least one character.
  return name.size() > suffix.size() &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A replay's end line is well under this.
constexpr std::size_t REPLAY_END_BYTES = 512;

// Whether the replay at `path` begins as ours do, and whether it ends as a
// whole one does (its end line last): only its first and last bytes are
// read, never the file, which may be an hour long or more.
bool looksLikeOurReplay(const std::string& path, std::string& damage) {
  std::string head;
  std::string tail;
  std::uint64_t size = 0;
  constexpr std::string_view FIRST = "korvanix-replay ";
  // A replay that cannot be read counts as not ours, which also keeps it out of the entries that
  // keepPlay may remove.
  if (!platform::readFileEnds(path, REPLAY_END_BYTES, head, tail, size) ||
      head.compare(0, FIRST.size(), FIRST) != 0) {
    return false;
  }
  // Starts one before the final newline, to find where the last line begins. For a tail of "x\nend
  // 1\n" (8 bytes) the search starts at 6 and finds the newline at 1, so the compare looks at "end
  // ". With no earlier newline in the bytes read, the replay counts as not ended.
  const std::size_t lastLine = tail.rfind('\n', tail.size() >= 2 ? tail.size() - 2 : 0);
  const bool ended = !tail.empty() && tail.back() == '\n' && lastLine != std::string::npos &&
                     tail.compare(lastLine + 1, 4, "end ") == 0;
  if (size > replay::MAX_FILE_BYTES) {
    damage = "its replay is larger than any play";
  } else if (!ended) {
    damage = "its replay is cut short";
  }
  // Damage does not make a replay foreign: it stays ours, so it is listed with its reason and
  // still takes part in the trimming.
  return true;
}

// What the folder holds: the game's plays (a plain NAME.replay that begins
// as ours and a plain NAME.about of ours beside it), replays that are not
// the game's, and about lines of ours whose replay is gone.
struct FolderPlays {
  std::vector<PlayAbout> ours;  // newest first
  std::vector<PlayAbout> others;
  std::vector<std::string> orphans;  // NAME of an about of ours without its replay
};

FolderPlays readFolder(const std::string& folder) {
  using Kind = platform::FolderEntry::Kind;
  // Both maps are keyed by NAME without its suffix, so the two halves of a play meet under one key
  // whatever order the folder lists them in.
  std::map<std::string, platform::FolderEntry> replays;
  std::map<std::string, platform::FolderEntry> abouts;
  for (platform::FolderEntry& entry : platform::listFolder(folder)) {
    if (entry.name[0] == '.') continue;  // our temporaries, and what is hidden
    if (endsWith(entry.name, REPLAY_SUFFIX)) {
      replays[entry.name.substr(0, entry.name.size() - REPLAY_SUFFIX.size())] = entry;
    } else if (endsWith(entry.name, ABOUT_SUFFIX)) {
      abouts[entry.name.substr(0, entry.name.size() - ABOUT_SUFFIX.size())] = entry;
    }
  }
  FolderPlays plays;
  auto readOurAbout = [&](const std::string& name, const platform::FolderEntry& entry,
                          PlayAbout& about) {
    // Checked before the read, so that a link or a folder named like an about is not opened.
    if (entry.kind != Kind::File) return false;
    std::string text;
    std::string error;
    if (platform::readPlayerFile(folder + "/" + entry.name, text, error, ABOUT_READ_LIMIT) !=
            platform::ReadResult::Read ||
        !replay::readAbout(text, about)) {
      return false;
    }
    // The name comes from the file, not from its lines, because the paths for removing and picking
    // are built from it.
    about.name = name;
    // Lines written before plays were named keep no time: their file's.
    if (about.keptSeconds == 0) about.keptSeconds = entry.modifiedSeconds;
    return true;
  };
  for (const auto& [name, entry] : replays) {
    PlayAbout about;
    const auto beside = abouts.find(name);
    std::string damage;
    // The order matters: the kind is tested first, the iterator before it is used, and the
    // replay's ends are read only once its about has proved ours.
    const bool ours = entry.kind == Kind::File && beside != abouts.end() &&
                      readOurAbout(name, beside->second, about) &&
                      looksLikeOurReplay(folder + "/" + entry.name, damage);
    if (ours) {
      about.damaged = !damage.empty();
      about.damage = damage;
      plays.ours.push_back(std::move(about));
      continue;
    }
    // A fresh entry, because the failed test above may already have filled `about` in part.
    PlayAbout other;
    other.name = name;
    other.foreign = true;
    other.keptSeconds = entry.modifiedSeconds;
    // Here the damage text says why the entry is foreign. The damaged flag is not set, so pickPlay
    // can still give out such a replay by its number.
    other.damage = entry.kind == Kind::Link ? "a link, not kept by the game"
                   : beside == abouts.end() ? "not kept by the game"
                                            : "not kept by the game (its lines are not ours)";
    plays.others.push_back(std::move(other));
  }
  for (const auto& [name, entry] : abouts) {
    PlayAbout about;
    // Anything named NAME.replay, even a link or a folder, keeps its about from counting as an
    // orphan.
    if (replays.count(name) == 0 && readOurAbout(name, entry, about)) plays.orphans.push_back(name);
  }
  replay::sortNewestFirst(plays.ours);
  replay::sortNewestFirst(plays.others);
  return plays;
}

// A name for a play started at `startedSeconds`, free in the folder now.
std::string newPlayName(const std::string& folder, std::uint64_t startedSeconds) {
  const std::string stamp = replay::playStamp(startedSeconds);
  std::string name = stamp;
  auto taken = [&](const std::string& candidate) {
    return platform::pathExists(folder + "/" + candidate + std::string(REPLAY_SUFFIX)) ||
           platform::pathExists(folder + "/" + candidate + std::string(ABOUT_SUFFIX));
  };
  // A second play with the same stamp gets "-2", the next "-3". Either suffix being present makes
  // a name taken, so a new play does not write over a stranger's file.
  for (int again = 2; taken(name); ++again) name = stamp + "-" + std::to_string(again);
  return name;
}

void removeEntry(const std::string& folder, const std::string& name) {
  std::string error;
  // The replay first: what a crash between leaves is an about of ours
  // alone, which the next keep sweeps, never a replay that looks foreign.
  if (!platform::removePlainFile(folder + "/" + name + std::string(REPLAY_SUFFIX), error) ||
      !platform::removePlainFile(folder + "/" + name + std::string(ABOUT_SUFFIX), error)) {
    platform::log("a kept play was not let go: %s", error.c_str());
  }
}

}  // namespace

std::string playsFolder() {
  const std::string state = platform::userFolder(platform::UserFolder::State);
  // Without this test an unknown state folder would give "/korvanix/plays", at the root of the
  // disk.
  return state.empty() ? std::string() : state + "/korvanix/plays";
}

bool keepPlay(const std::string& folder, const std::string& replayText, PlayAbout& about,
              std::string& error) {
  if (!platform::makeFolders(folder, error)) return false;
  const FolderPlays before = readFolder(folder);
  // Whatever name the caller left is dropped; only a matching id or newPlayName may choose the
  // entry to write.
  about.name.clear();
  // A play without an id cannot be matched to an earlier entry, so it gets a new one each time it
  // is kept.
  if (about.play.named()) {
    for (const PlayAbout& play : before.ours) {
      if (play.play.id == about.play.id) about.name = play.name;
    }
  }
  if (about.name.empty()) about.name = newPlayName(folder, about.play.startedSeconds);
  const std::string base = folder + "/" + about.name;
  // The about lines last: a play is listed whole, never half.
  if (!platform::replaceProfileText(base + std::string(REPLAY_SUFFIX), replayText, error) ||
      !platform::replaceProfileText(base + std::string(ABOUT_SUFFIX), replay::aboutText(about),
                                    error)) {
    return false;
  }
  // Read again because the first reading lacks the play just written, which must be counted among
  // the last and the best.
  const FolderPlays now = readFolder(folder);
  for (const std::string& name : replay::playsToLetGo(now.ours, about.name)) {
    removeEntry(folder, name);
  }
  for (const std::string& name : now.orphans) {
    // The play is already on disk by now, so a failed sweep is not reported and does not turn the
    // result into false.
    std::string ignored;
    platform::removePlainFile(folder + "/" + name + std::string(ABOUT_SUFFIX), ignored);
  }
  return true;
}

bool keepRun(const std::string& folder, const replay::RecordingPlatform& recorder,
             const std::string& replayText, std::uint64_t lengthMs, std::int64_t score,
             replay::PlayEnding ending, std::string& error) {
  // This about is local, so the name keepPlay picks does not reach the caller.
  PlayAbout about;
  about.play = recorder.play();
  about.date = replay::playDate(about.play.startedSeconds);
  about.lengthMs = lengthMs;
  about.score = score;
  about.ending = replay::endingWords(ending);
  about.keptSeconds = platform::secondsSinceEpoch();
  return keepPlay(folder, replayText, about, error);
}

std::vector<PlayAbout> listPlays(const std::string& folder) {
  FolderPlays plays = readFolder(folder);
  std::vector<PlayAbout> all = std::move(plays.ours);
  // Strangers go after all of ours, so their presence does not shift the numbers of the game's own
  // plays.
  for (PlayAbout& other : plays.others) all.push_back(std::move(other));
  return all;
}

std::string pickPlay(const std::string& folder, const std::string& which, std::string& error) {
  const std::vector<PlayAbout> plays = listPlays(folder);
  const PlayAbout* picked = nullptr;
  if (which == "last") {
    // The list is newest first, so the first whole play of ours is the last one kept.
    for (const PlayAbout& play : plays) {
      if (!play.foreign && !play.damaged) {
        picked = &play;
        break;
      }
    }
  } else if (which == "best") {
    for (const PlayAbout& play : plays) {
      // The strict > leaves a tie with the play met first, the newer one.
      if (!play.foreign && !play.damaged && (picked == nullptr || play.score > picked->score)) {
        picked = &play;
      }
    }
  } else {
    std::size_t number = 0;
    // At most five digits, so the value is 99999 or less and stoul cannot throw. Other words leave
    // the number at 0, which matches no play, since counting starts at 1.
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
  // Only a number can lead here, since "last" and "best" pass over damaged plays.
  if (picked->damaged) {
    error = "kept play " + which + " is damaged: " + picked->damage;
    return {};
  }
  return playReplayPath(folder, picked->name);
}

std::string playReplayPath(const std::string& folder, const std::string& name) {
  return folder + "/" + name + std::string(REPLAY_SUFFIX);
}

bool deletePlay(const std::string& folder, const std::string& name, std::string& error) {
  // A name is one file's, never a way into another folder.
  if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos) {
    error = "no play is named " + platform::printable(name);
    return false;
  }
  // The replay goes first, as in removeEntry; if that fails the lines stay, and the play is still
  // listed as ours.
  return platform::removePlainFile(playReplayPath(folder, name), error) &&
         platform::removePlainFile(folder + "/" + name + std::string(ABOUT_SUFFIX), error);
}

std::string formatPlays(const std::vector<PlayAbout>& plays) {
  std::string out;
  for (std::size_t i = 0; i < plays.size(); ++i) {
    const PlayAbout& play = plays[i];
    char line[512];
    if (play.foreign) {
      std::snprintf(line, sizeof line, "%2zu  %s.replay  %s\n", i + 1,
                    platform::printable(play.name).c_str(),
                    platform::printable(play.damage).c_str());
    } else if (play.damaged) {
      std::snprintf(line, sizeof line, "%2zu  %s  damaged: %s\n", i + 1,
                    platform::printable(play.name).c_str(),
                    platform::printable(play.damage).c_str());
    } else {
      // Part seconds are dropped and minutes do not roll into hours: 125999 ms prints as 2:05, and
      // 3725000 ms as 62:05.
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

}  // namespace korvanix::shared
