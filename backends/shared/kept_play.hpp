// The kept play's file, for every backend that keeps one: read and checked
// at start, brought up to date while a play goes on, written when the
// program is about to lose the play, removed once the play has ended and
// the standing it led to is safely saved, and moved aside (never deleted,
// never over another one moved aside) when it cannot be resumed.
#pragma once
#include <cstdint>
#include <string>

#include "replay/resume.hpp"

namespace korvanix::shared {

// A crash or a power cut loses at most this much of a play.
inline constexpr std::uint32_t KEEP_EVERY_MS = 30000;

// What a refused kept play is renamed to, beside it: PATH.damaged, or
// PATH.damaged-2, -3... when that is taken.
inline constexpr const char* REFUSED_SUFFIX = ".damaged";

class KeptPlay {
 public:
  KeptPlay(std::string path, replay::RecordedRun& run) : path_(std::move(path)), run_(run) {}

  // A kept play of more passes than this is not brought back but set aside
  // (0: any): where bringing it back would hold the player too long.
  void bringBackAtMost(std::uint64_t passes) { mostPasses_ = passes; }

  // Starts the run on the profile at `profilePath`: the kept play resumed on
  // its board when there is one that fits the standing there, else a fresh
  // start at the title. A kept play that cannot be resumed is moved aside,
  // and `refused` gets the one line that says so (empty when none was).
  // True when a play was resumed.
  bool startRun(const std::string& profilePath, std::string& refused);
  // Between passes, `nowMs` on the game's clock: brings the kept play up to
  // date every KEEP_EVERY_MS of play, removes it once the play has ended.
  void afterPass(std::uint32_t nowMs);
  // Between passes, when the program is about to lose the play (its window
  // closes): keeps the play in progress, if there is one. False, with the
  // line already said, when it could not be written.
  bool keepNow();
  // At the end of the run: true when the standing was left unsaved (a full
  // disk refused EXIT's save): the kept play is then still there, and
  // `line` says so for the player.
  bool standingLeftUnsaved(std::string& line) const;
  const std::string& path() const { return path_; }
  // Counts what was done to the file (written, removed, moved aside): a
  // backend that must carry the file further (the page's storage) looks.
  std::uint64_t changes() const { return changes_; }

 private:
  // Loaded and checked against the standing now; false with the reason.
  bool load(const std::string& profilePath, replay::Replay& kept, std::string& reason);
  void putAside(const std::string& reason, std::string& refused);
  bool write();
  void drop();

  std::string path_;
  replay::RecordedRun& run_;
  bool onDisk_ = false;
  bool playing_ = false;
  std::uint32_t keptAtMs_ = 0;
  bool failureSaid_ = false;
  // A save of the standing failed. Over a standing the player made
  // read-only, a resumed play fails it again, so the run is kept whole,
  // title and all; otherwise (a full disk) the play kept before the save
  // is the last that fits what the file holds, and stays as it is.
  bool holding_ = false;
  bool frozen_ = false;
  bool unsavedStanding() const;
  std::uint64_t changes_ = 0;
  std::uint64_t mostPasses_ = 0;
};

}  // namespace korvanix::shared
