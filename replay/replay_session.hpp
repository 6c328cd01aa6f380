// Watching a replay, the same for every backend: the recorded pace at a
// chosen speed, pause and single passes, seeking by time, to either end and
// from event to event. Seeks land on the exact pass: the game is put back
// to the nearest snapshot before it and played on without drawing, so what
// it holds and shows there is what a straight replay holds and shows.
// Backends only map their input to these calls and draw the strip.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/snapshot.hpp"
#include "replay/play_ending.hpp"
#include "replay/play_timeline.hpp"
#include "replay/replay_file.hpp"
#include "replay/replayer.hpp"

namespace korvanix::replay {

// Reads the replay at `path` to watch or check it. 0 when it is loaded;
// else the line for the player in `report` ("FILE: reason" or
// "FILE:LINE: reason") and the exit status: 1 when it cannot be read, 2
// when it is damaged.
int loadAndReport(const std::string& path, Replay& out, std::string& report);

// What happened in a pass, read from the game's state before and after it.
enum class EventKind : std::uint8_t {
  HostAppears,
  CrackEnds,
  Login,
  TransferEnds,
  Trash,
  LinkChanges,
  Traced,        // the trace caught the player
  MoneyOut,      // the money ran out
  LastHostGone,  // no host was left on the map
  Exit,
};
std::string_view eventName(EventKind kind);

struct Event {
  std::uint64_t pass = 0;  // the pass it happened in
  EventKind kind = EventKind::HostAppears;
};

// Speeds in quarters of the recorded pace: 1/4x to 16x.
inline constexpr std::array<std::uint32_t, 7> SPEED_QUARTERS = {1, 2, 4, 8, 16, 32, 64};
inline constexpr std::size_t NORMAL_SPEED = 2;
// A snapshot of the game every this many passes (some 17 s of play): a seek
// plays on at most this many passes, about a millisecond.
inline constexpr std::uint64_t SNAPSHOT_EVERY = 1024;

class ReplaySession {
 public:
  // As Replayer: `profilePath` holds the starting profile already, and
  // belongs to this session alone (seeking back writes it again);
  // `screen`, when given, shows the frames and plays the sound.
  ReplaySession(const Replay& replay, std::string profilePath,
                platform::Platform* screen = nullptr);

  // Starts the game on the replay, plays it through once without drawing
  // (the timeline, the events, the snapshots) and goes back to pass 1.
  // False with the reason when the profile cannot be put back.
  bool start(std::string& error);

  // Passes run so far (1 once started), and the last one that can be
  // reached: the recording's last, or the pass where the runs part.
  std::uint64_t pass() const { return pass_; }
  std::uint64_t lastPass() const { return lastPass_; }
  bool atEnd() const { return pass_ >= lastPass_; }
  // The moment of a pass on the play's clock (play_timeline.hpp).
  std::uint32_t timeAt(std::uint64_t pass) const {
    return static_cast<std::uint32_t>(timeline_.timeAt(std::min(pass, lastPass_)));
  }
  const PlayTimeline& timeline() const { return timeline_; }
  std::uint32_t timeMs() const { return timeAt(pass_); }
  std::uint32_t lengthMs() const { return timeAt(lastPass_); }
  const std::vector<Event>& events() const { return events_; }
  // Where the run parted from its recording, found by the run-through.
  bool parted() const { return parted_; }
  // How the run ends, as the kept plays tell it: closed during a play when
  // the board is on as the loop ends, else how its last play ended.
  PlayEnding ending() const { return onBoard_ ? PlayEnding::ClosedDuringPlay : lastEnding_; }
  const Verdict& parting() const { return parting_; }

  // The passes due by `realMs` (any steady millisecond clock) at the
  // current speed; nothing while paused.
  void advance(std::uint32_t realMs);
  std::size_t speedIndex() const { return speed_; }
  std::string speedText() const;
  void faster();
  void slower();
  bool paused() const { return paused_; }
  void togglePause();
  void setPaused(bool paused);
  // One pass on or back; only while paused.
  void stepForward();
  void stepBack();
  void seekBy(std::int64_t ms);
  void seekToTime(std::uint32_t ms);
  void seekToPass(std::uint64_t pass);
  void seekToStart() { seekToPass(1); }
  void seekToEnd() { seekToPass(lastPass_); }
  // The nearest event before or after this pass; false (and no move) when
  // there is none.
  bool previousEvent();
  bool nextEvent();

  Replayer& player() { return player_; }
  const Replayer& player() const { return player_; }
  // Plays to the end and holds it against the recording's (the shut-down).
  Verdict finish();

 private:
  struct Watched;  // the state events are read from
  void runTo(std::uint64_t pass);
  void rebase() { clockSet_ = false; }
  static Watched watch();
  void noteEvents(const Watched& before, const Watched& after, std::uint64_t pass);

  Replayer player_;
  PlayTimeline timeline_;
  std::vector<Event> events_;
  PlayEnding lastEnding_ = PlayEnding::QuitAtTitle;
  bool onBoard_ = false;
  struct Snapshot {
    app::GameSnapshot game;
    Replayer::Position position;
  };
  std::vector<Snapshot> snapshots_;  // the i-th after i * SNAPSHOT_EVERY passes
  std::uint64_t pass_ = 0;
  std::uint64_t lastPass_ = 0;
  bool parted_ = false;
  Verdict parting_;
  std::string error_;

  std::size_t speed_ = NORMAL_SPEED;
  bool paused_ = false;
  bool clockSet_ = false;
  std::uint32_t baseRealMs_ = 0;
  std::uint32_t baseTimeMs_ = 0;
};

}  // namespace korvanix::replay
