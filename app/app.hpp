// The application shell: start-up, the frame loop one pass at a time, the
// title and game-over pages, the loss reset and shut-down.
#pragma once
#include <cstdint>
#include <string>

#include "game/game_record.hpp"

namespace korvanix::app {

enum ScreenState : std::int32_t { SCREEN_TITLE = 0, SCREEN_PLAYING = 1, SCREEN_GAME_OVER = 2 };
enum TitleChoice : std::int32_t { CHOICE_NONE = 0, CHOICE_START = 1, CHOICE_QUIT = 4 };

struct AppState {
  bool running = false;
  std::uint32_t lastTick = 0;
  std::int32_t screenState = SCREEN_TITLE;
  std::uint32_t exitCode = 0;
  std::uint64_t passes = 0;
  bool shutDown = false;
  std::int32_t lastDtMs = 0;  // what the last play frame handed to update
  // Frames are drawn; only a run whose frames nobody sees (the middle of a
  // headless replay) turns it off. Drawing changes nothing but pixels.
  bool drawFrames = true;
};

extern AppState app;

// The play, the tap latch and the loop's own state as at program start, so
// one process can run a second play (a replay, a resumed play) from nothing.
void freshProcess();

// What runs before the entry function on the handheld: the game record is
// built (reading the profile at `profilePath`), then the pens.
void staticInit(const std::string& profilePath);
game::GameRecord& record();
// Whether staticInit has built the record yet.
bool recordBuilt();

// Start-up: the window, the drawing surface, the background sound.
void appStartup();
// One pass of the frame loop: at most one message, then one frame of the
// current screen. Returns whether the loop goes on.
bool framePass();
// Shut-down, once the loop has ended: the sound stops, the record shuts down.
void appShutdown();
// Start-up, the loop until it ends, shut-down; returns the exit code.
int appMain();

std::int32_t titlePage();
std::int32_t gameOverPage();

// The title page's one-line caption, drawn just below the logo.
inline constexpr const char* TITLE_CAPTION = "Tap to log in. Good hunting.";

}  // namespace korvanix::app
