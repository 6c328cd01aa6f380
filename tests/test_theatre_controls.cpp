// The theatre's one table of controls: the window and the page look their
// keys up in it, so a key that reaches two rows, or a row no key reaches,
// is a control one of them silently lacks.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include "replay/theatre_controls.hpp"

namespace korvanix::replay {
namespace {

TEST(TheatreControlsTest, EachKeyWithItsModifiersAsksForOneControl) {
  std::set<std::tuple<std::string_view, bool, bool>> seen;
  for (const TheatreKey& entry : THEATRE_KEYS) {
    EXPECT_TRUE(seen.insert({entry.key, entry.shift, entry.ctrl}).second)
        << "two rows for " << entry.key;
    // Every row is reached by its own key: none is shadowed by another.
    EXPECT_EQ(theatreKeyFor(entry.key, entry.shift, entry.ctrl), &entry) << entry.says;
    EXPECT_FALSE(entry.face.empty());
    EXPECT_FALSE(entry.says.empty());
  }
}

TEST(TheatreControlsTest, KeysAreLookedUpWithWhatIsHeld) {
  struct Case {
    std::string_view key;
    bool shift;
    bool ctrl;
    TheatreControl control;
    std::int32_t value;
  };
  const Case cases[] = {
      {" ", false, false, TheatreControl::PauseOrGoOn, 0},
      // A modifier the key has no row for falls back to its plain row.
      {" ", true, true, TheatreControl::PauseOrGoOn, 0},
      {"ArrowLeft", false, false, TheatreControl::SeekBy, -5000},
      {"ArrowLeft", true, false, TheatreControl::SeekBy, -30000},
      {"ArrowRight", false, false, TheatreControl::SeekBy, 5000},
      {"ArrowRight", true, false, TheatreControl::SeekBy, 30000},
      // Ctrl goes before Shift: Ctrl+Shift+Right is still the next event.
      {"ArrowLeft", false, true, TheatreControl::EventBefore, 0},
      {"ArrowRight", true, true, TheatreControl::EventAfter, 0},
      {",", false, false, TheatreControl::StepBack, 0},
      {".", false, false, TheatreControl::StepOn, 0},
      {"[", false, false, TheatreControl::Slower, 0},
      {"]", false, false, TheatreControl::Faster, 0},
      {"Home", false, false, TheatreControl::ToStart, 0},
      {"End", false, false, TheatreControl::ToEnd, 0},
      {"Escape", false, false, TheatreControl::Leave, 0},
  };
  for (const Case& c : cases) {
    const TheatreKey* found = theatreKeyFor(c.key, c.shift, c.ctrl);
    ASSERT_NE(found, nullptr) << c.key;
    EXPECT_EQ(found->control, c.control) << c.key << " shift " << c.shift << " ctrl " << c.ctrl;
    EXPECT_EQ(found->value, c.value) << c.key << " shift " << c.shift << " ctrl " << c.ctrl;
  }
}

TEST(TheatreControlsTest, KeysOutsideTheTableAreLeftToTheBackend) {
  // The window's own keys (volume, fullscreen, shots) and the board's.
  for (const std::string_view key : {"-", "=", "F11", "F12", "F1", "p", "m", "", "arrowleft"}) {
    EXPECT_EQ(theatreKeyFor(key, false, false), nullptr) << key;
    EXPECT_EQ(theatreKeyFor(key, true, true), nullptr) << key;
  }
}

TEST(TheatreControlsTest, TheLegendEndsOnLeaving) {
  // The window puts its own keys before the legend's last line, Esc.
  ASSERT_FALSE(THEATRE_LEGEND.empty());
  EXPECT_EQ(THEATRE_LEGEND.back().keys, "Esc");
}

}  // namespace
}  // namespace korvanix::replay
