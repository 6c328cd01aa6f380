#include "backends/shared/watch_window.hpp"

#include <array>
#include <chrono>
#include <cstdio>

#include "app/app.hpp"
#include "backends/shared/theatre.hpp"
#include "platform/log.hpp"
#include "replay/replay_profile.hpp"
#include "replay/replay_session.hpp"
#include "replay/replayer.hpp"

namespace korvanix::shared {

namespace {

static_assert(static_cast<int>(replay::EventKind::Exit) == MARK_KINDS - 1,
              "a mark's colour for every kind of event");

// How long the theatre's line names the event a jump reached.
constexpr std::uint64_t NOTE_MS = 2000;

std::uint64_t nowMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The marks of the session's events, each kind once a column of time, and
// the pass each mark stands for.
StripView stripOf(const replay::ReplaySession& session, std::vector<std::uint64_t>& markPasses) {
  StripView view;
  view.lengthMs = session.lengthMs();
  for (const replay::Event& event : session.events()) {
    const StripMark mark{session.timeAt(event.pass), static_cast<std::uint8_t>(event.kind)};
    if (!view.marks.empty() && view.marks.back() == mark) continue;
    view.marks.push_back(mark);
    markPasses.push_back(event.pass);
  }
  return view;
}

// Does one thing the viewer asked; a jump to an event leaves a line naming it.
void act(const TheatreAsk& asked, replay::ReplaySession& session,
         const std::vector<std::uint64_t>& markPasses, std::string& note) {
  using replay::TheatreControl;
  if (asked.mark) {
    if (asked.value >= 0 && static_cast<std::size_t>(asked.value) < markPasses.size()) {
      session.seekToPass(markPasses[static_cast<std::size_t>(asked.value)]);
      note = eventsHere(session);
    }
    return;
  }
  const bool moved = replay::applyTheatreControl(session, asked.control, asked.value);
  if (asked.control == TheatreControl::EventBefore) {
    note = moved ? eventsHere(session) : "No event before this.";
  } else if (asked.control == TheatreControl::EventAfter) {
    note = moved ? eventsHere(session) : "No event after this.";
  }
}

// Listens for as long as it lives, so every way out of the loop stops it.
class Listening {
 public:
  Listening(TheatreWindow& window, TheatreInput& input) : window_(window) { window.listen(&input); }
  ~Listening() { window_.listen(nullptr); }
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;

 private:
  TheatreWindow& window_;
};

}  // namespace

bool TheatreInput::key(std::string_view name, bool shift, bool ctrl, bool repeat) {
  if (name == "F1") {
    if (!repeat) legend = !legend;
    return true;
  }
  const replay::TheatreKey* control = replay::theatreKeyFor(name, shift, ctrl);
  if (control == nullptr) return false;
  // Held, the seeking and stepping keys repeat; the rest act once.
  if (repeat && !control->repeats) return true;
  if (control->control == replay::TheatreControl::Leave) {
    // The legend goes first; without it, the theatre.
    if (legend) {
      legend = false;
    } else {
      leave = true;
    }
  } else {
    asked.push_back({control->control, control->value});
  }
  return true;
}

void TheatreInput::click(const ScreenPoint& point) {
  const bool onBar = point.y >= BAR_TOP - MARK_REACH && point.y <= BAR_BOTTOM + MARK_REACH;
  const int mark = onBar ? markAt(point.x, view_) : -1;
  if (mark >= 0) {
    asked.push_back({replay::TheatreControl::ToPass, mark, true});
  } else {
    asked.push_back({replay::TheatreControl::ToTime, stripTimeAt(point.x, view_.lengthMs)});
  }
}

int watchInWindow(TheatreWindow& window, const std::string& path) {
  platform::Platform& machine = window.seam();
  const std::string name = platform::printable(path);
  replay::Replay recording;
  std::string report;
  if (const int status = replay::loadAndReport(path, recording, report); status != 0) {
    platform::log("%s", report.c_str());
    return status;
  }
  replay::ReplayProfile profile;
  std::string error;
  if (!profile.prepare(recording, {}, error)) {
    platform::log("%s: cannot lay down the recorded profile: %s", name.c_str(), error.c_str());
    return 1;
  }
  replay::ReplaySession session(recording, profile.path(), &machine);
  session.player().leaveInputToWatcher();
  if (!window.showStrip(STRIP_HEIGHT, error)) {
    platform::log("%s: cannot be watched: %s", name.c_str(), error.c_str());
    return 1;
  }
  if (!session.start(error)) {
    platform::log("%s: cannot be watched: %s", name.c_str(), error.c_str());
    session.player().finish();
    return 1;
  }
  std::vector<std::uint64_t> markPasses;
  StripView view = stripOf(session, markPasses);
  TheatreInput input(view);
  input.asked.reserve(64);
  std::array<std::uint16_t, STRIP_WIDTH * STRIP_HEIGHT> strip{};
  std::vector<std::uint16_t> legend(static_cast<std::size_t>(SCREEN_WIDTH * SCREEN_HEIGHT));
  drawLegend(legend.data());
  StripView drawn;
  std::uint64_t drawnAtMs = 0;
  bool haveDrawn = false;
  std::string note;
  std::uint64_t noteEndsMs = 0;
  // Said at the end, which the theatre holds until the viewer leaves or goes back.
  const std::string ending = endingLine(session, recording.ending.finished);
  // Played to its end, not sought there: what the verdict is given for.
  bool playedToTheEnd = session.lastPass() == 0;
  {
    const Listening listening(window, input);
    for (;;) {
      // A stop signal asks again at every pump: the first close is the answer.
      platform::Message message;
      while (!input.leave && machine.pollMessage(message)) {
        if (message.kind == platform::MessageKind::Close) input.leave = true;
      }
      if (input.leave) break;
      for (const TheatreAsk& asked : input.asked) {
        std::string named;
        act(asked, session, markPasses, named);
        if (!named.empty()) {
          note = named;
          noteEndsMs = nowMs() + NOTE_MS;
        }
      }
      // What the viewer asked for is shown at once.
      const bool asked = !input.asked.empty();
      input.asked.clear();
      const std::uint64_t before = session.pass();
      session.advance(machine.tickMs());
      if (!session.atEnd()) {
        playedToTheEnd = false;
      } else if (session.pass() != before) {
        playedToTheEnd = true;
      }
      if (noteEndsMs != 0 && nowMs() >= noteEndsMs) {
        note.clear();
        noteEndsMs = 0;
      }
      view.timeMs = session.timeMs();
      view.pass = session.pass();
      view.speed = session.speedText();
      view.paused = session.paused();
      view.note = !note.empty() ? note : session.atEnd() ? ending : std::string();
      const std::uint64_t drawingMs = nowMs();
      if (!haveDrawn || asked || stripDue(drawn, view, drawingMs - drawnAtMs)) {
        drawStrip(view, strip.data());
        // All but the marks, which never change.
        drawn.timeMs = view.timeMs;
        drawn.lengthMs = view.lengthMs;
        drawn.pass = view.pass;
        drawn.speed = view.speed;
        drawn.paused = view.paused;
        drawn.note = view.note;
        drawnAtMs = drawingMs;
        haveDrawn = true;
      }
      window.presentTheatre(strip.data(), input.legend ? legend.data() : nullptr);
    }
  }
  const std::uint64_t at = session.pass();
  if (!(playedToTheEnd && session.atEnd())) {
    session.player().finish();
    std::printf("korvanix: %s: stopped at pass %llu of %llu\n", name.c_str(),
                static_cast<unsigned long long>(at),
                static_cast<unsigned long long>(recording.ending.passes));
    return 0;
  }
  const replay::Verdict verdict = session.finish();
  if (!verdict.matched) {
    platform::log("%s: parts from the recording %s", name.c_str(), verdict.parting().c_str());
    return 3;
  }
  std::printf("korvanix: %s: watched to the end, %llu passes, as recorded\n", name.c_str(),
              static_cast<unsigned long long>(recording.ending.passes));
  return 0;
}

}  // namespace korvanix::shared
