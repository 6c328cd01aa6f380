// The page's game, as its parts share it: web_main.cpp starts and runs it,
// web_pages.cpp brings the pages the title does not show, web_watch.cpp
// watches a replay in the theatre, web_plays.cpp keeps and lists the plays,
// web_debug.cpp answers the page's tests.
#pragma once
#include <cstdint>
#include <string>

#include "backends/shared/kept_play.hpp"
#include "backends/web/web_platform.hpp"
#include "replay/play_ending.hpp"
#include "replay/resume.hpp"

namespace korvanix::web {

struct PageGame {
  WebPlatform* machine = nullptr;
  replay::RecordedRun* run = nullptr;
  shared::KeptPlay* kept = nullptr;
  std::uint64_t keptChanges = 0;  // what of the kept play is in the page's storage
  std::string finishedReplay;     // the whole replay, once the play has ended
  bool loopRunning = false;
  // False once another tab has taken the game over: nothing more is kept.
  bool ownsStanding = true;
  // How the run's plays go, for the plays kept.
  replay::PlayWatch playWatch;
  // The tab holds the standing and a kept play waits for the late pages.
  bool resumeWhenPagesCome = false;
};
extern PageGame page;

// web_main.cpp: the run of the tab that holds the standing, the kept play
// brought back or the title.
void startOwnedRun();

// web_pages.cpp: until the late pages are in, a pass that could leave the
// title waits (true); asks for them once.
bool waitingForPages();
void fetchLatePages();

// web_plays.cpp: every run that plays is kept among the plays, as the
// window keeps them: written again each time one of its plays ends and
// whenever the page may be lost.
void beginPlays();
void keepAmongPlays(const std::string& replayText, std::uint64_t lengthMs);
void keepSnapshotAmongPlays();

// web_watch.cpp: a replay chosen to watch takes the page's next load; true
// when one is watched (its loop running).
bool watchChosenReplay();
bool watching();
// Watching goes on from where it stopped when the page shows again.
void watchShownAgain();
// The state a watched replay stands at, for the page's tests.
std::string watchedDump(const std::string& extra);

}  // namespace korvanix::web
