// The game record: the player's standing (the profile), the ten host slots
// of the world map and the home node; beside it, the state of the play in
// progress and the seven text lines the board shows.
#pragma once
#include <cstdint>
#include <string>
#include <utility>

#include "game/text_line.hpp"

namespace korvanix::game {

inline constexpr int SLOT_COUNT = 10;
// Characters stored per password; longer passwords keep their length.
inline constexpr int PASSWORD_CAPACITY = 64;

enum HostType : std::int32_t { HOST_NET = 0, HOST_PROXY = 1, HOST_ATM = 2 };

enum CommandState : std::int32_t {
  COMMAND_IDLE = 0,
  COMMAND_HACKING = 1,
  COMMAND_CONNECTED = 2,
  COMMAND_TRANSFERRING = 3,
};

enum UpdateResult : std::int32_t { RESULT_GO_ON = 1, RESULT_LOST = -1, RESULT_LEFT = -2 };

// The standing every new player starts from, and that a lost play resets to.
inline constexpr std::int32_t DEFAULT_SCORE = 0;
inline constexpr std::int32_t DEFAULT_HACKS = 0;
inline constexpr std::int32_t DEFAULT_MONEY = 100;
inline constexpr std::int32_t DEFAULT_CPU_LEVEL = 1;
inline constexpr std::int32_t DEFAULT_PLAY_SECONDS = 0;

struct Host {
  std::int32_t octet1 = 0;
  std::int32_t octet2 = 0;
  std::int32_t octet3 = 0;
  std::int32_t type = HOST_NET;
  char password[PASSWORD_CAPACITY] = {};
  std::int32_t passwordLength = 0;
  std::int32_t money = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t traceSeconds = 0;
  std::int32_t hacked = 0;
};

class GameRecord {
 public:
  // Builds the record and reads the profile at `profilePath`.
  explicit GameRecord(std::string profilePath);

  void loadProfile();
  void saveProfile();
  // The standing every new player starts from, and that a lost play resets to.
  void setDefaultStanding();
  void beginPlay();
  void endPlay();
  // One frame of the rules; dtMs is the time since the previous play frame.
  std::int32_t update(std::int32_t dtMs);
  // Draws the current play page (board, pause or help).
  void render();
  // Sets up the drawing surface for the 240 x 320, 16-bit screen.
  void initDisplay();
  void shutdown();

  const std::string& profilePath() const { return profilePath_; }
  // The standing lives at `path` from now on, which holds what the current
  // one holds: a kept play, caught up on a copy, goes on with the real file.
  void moveProfile(std::string path) { profilePath_ = std::move(path); }
  // True after a save failed, until one succeeds.
  bool unsavedStanding() const { return unsavedStanding_; }
  // No save of this run writes the profile (another copy of the game owns
  // it); the player is told now and at every EXIT. `reason` names the path.
  void refuseSaves(std::string reason);

  // Field order is the record's own; keep it.
  std::int32_t savedScore = 0;
  std::int32_t savedHacks = 0;
  std::int32_t savedMoney = 0;
  std::int32_t savedCpuLevel = 0;
  std::int32_t savedPlaySeconds = 0;
  std::int32_t score = 0;
  std::int32_t hacks = 0;
  std::int32_t money = 0;
  std::int32_t cpuLevel = 0;
  std::int32_t homeX = 0;
  std::int32_t homeY = 0;
  std::int32_t activeHostCount = 0;
  std::int32_t slotActive[SLOT_COUNT] = {};
  Host hosts[SLOT_COUNT] = {};

 private:
  void tellNotSaved(const std::string& what);

  std::string profilePath_;
  bool unsavedStanding_ = false;
  // The standing in memory came from the file, or the file was missing.
  bool standingKnown_ = false;
  // Something stands at the path that could not be read (why, in
  // unreadReason_): it is never written over.
  bool profileUnread_ = false;
  std::string unreadReason_;
  std::string savesRefused_;
};

// The play in progress; one instance, beside the record. All zero at program
// start but soundOn.
struct PlayState {
  std::int32_t commandState = COMMAND_IDLE;
  std::int32_t selectedHost = 0;
  std::int32_t bounceChain[SLOT_COUNT] = {};
  std::int32_t bounceCount = 0;
  std::int32_t traceActive = 0;
  std::int32_t traceRemainingMs = 0;
  std::int32_t traceTotalMs = 0;
  std::int32_t clockMs = 0;
  std::int32_t elapsedSeconds = 0;
  std::int32_t secondMarkMs = 0;
  std::int32_t secondTick = 0;
  std::int32_t sinceSpawnMs = 0;
  std::int32_t spawnIntervalSeconds = 0;
  std::int32_t lastDrainSecond = 0;
  std::int32_t gameLost = 0;
  std::int32_t paused = 0;
  std::int32_t helpShown = 0;
  std::int32_t crackedChars = 0;
  std::int32_t hackStartMs = 0;
  std::int32_t spinnerFrame = 0;
  std::int32_t transferBarFrame = 0;
  std::int32_t soundOn = 1;

  TextLine statusLine;
  TextLine hintLine;
  TextLine consoleLine1;
  TextLine consoleLine2;
  TextLine consoleLine3;
  TextLine newsLabel;
  TextLine newsAddress;
};

extern PlayState play;

// Wipes the play state after a lost play (the record is left alone).
void clearPlayState();

}  // namespace korvanix::game
