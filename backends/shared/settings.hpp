// What the desktop window remembers between runs: its size, whether it was
// fullscreen and how loud the sound plays, kept as a few `name=value` lines in
// $XDG_CONFIG_HOME/korvanix/desktop.conf. Reading is all or nothing: a file
// with anything we do not understand gives the defaults, never half of it.
#pragma once
#include <charconv>
#include <string>
#include <string_view>

namespace korvanix::shared {

struct DesktopSettings {
  int windowWidth = 0;  // 0 x 0: no size kept, the first window's is used
  int windowHeight = 0;
  bool fullscreen = false;
  // How loud the background sound plays, outside the game's own switch.
  int volumePercent = 100;
};

// The volume keys move it by this much.
inline constexpr int VOLUME_STEP = 10;

// Larger than any desktop, small enough that a scale never overflows.
inline constexpr int SETTINGS_MAX_SIDE = 16384;
// A settings file is a few dozen bytes; a large one is not ours.
inline constexpr std::size_t SETTINGS_MAX_BYTES = 4096;
inline constexpr std::string_view SETTINGS_FIRST_LINE = "# korvanix desktop settings 1";

namespace detail {

inline bool parseWhole(std::string_view text, int low, int high, int& out) {
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (problem != std::errc{} || end != text.data() + text.size()) return false;
  if (value < low || value > high) return false;
  out = value;
  return true;
}

}  // namespace detail

// Reads the text of a settings file into `out`; false with a short reason in
// `error` (and `out` untouched) when the file is damaged or not ours.
inline bool parseSettings(std::string_view text, DesktopSettings& out, std::string& error) {
  if (text.size() > SETTINGS_MAX_BYTES) {
    error = "too long";
    return false;
  }
  DesktopSettings read;
  bool haveWidth = false;
  bool haveHeight = false;
  bool haveFullscreen = false;
  bool haveVolume = false;  // optional: files from before it came keep working
  bool first = true;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      error = "the last line is cut short";
      return false;
    }
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    ++lineNumber;
    const std::string where = "line " + std::to_string(lineNumber);
    if (first) {
      first = false;
      if (line != SETTINGS_FIRST_LINE) {
        error = "not a korvanix settings file";
        return false;
      }
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      error = where + " is not name=value";
      return false;
    }
    const std::string_view name = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    bool* seen = nullptr;
    bool good = false;
    int number = 0;
    if (name == "window-width") {
      seen = &haveWidth;
      good = detail::parseWhole(value, 1, SETTINGS_MAX_SIDE, read.windowWidth);
    } else if (name == "window-height") {
      seen = &haveHeight;
      good = detail::parseWhole(value, 1, SETTINGS_MAX_SIDE, read.windowHeight);
    } else if (name == "fullscreen") {
      seen = &haveFullscreen;
      good = detail::parseWhole(value, 0, 1, number);
      read.fullscreen = number == 1;
    } else if (name == "volume") {
      seen = &haveVolume;
      good = detail::parseWhole(value, 0, 100, read.volumePercent);
    } else {
      error = where + " names no setting";
      return false;
    }
    if (*seen) {
      error = where + " repeats a setting";
      return false;
    }
    *seen = true;
    if (!good) {
      error = where + " has a value out of range";
      return false;
    }
  }
  // The size goes as a pair: a run that never had one kept (the first
  // run a watch, or at --window-scale) writes neither line.
  if (first || haveWidth != haveHeight || !haveFullscreen) {
    error = "a setting is missing";
    return false;
  }
  out = read;
  return true;
}

// A size of 0 x 0 (none kept) is written as no size lines: "0" is out of
// range and would make the file read as damaged, and never be written again.
inline std::string formatSettings(const DesktopSettings& settings) {
  std::string text(SETTINGS_FIRST_LINE);
  if (settings.windowWidth > 0 && settings.windowHeight > 0) {
    text += "\nwindow-width=" + std::to_string(settings.windowWidth);
    text += "\nwindow-height=" + std::to_string(settings.windowHeight);
  }
  text += std::string("\nfullscreen=") + (settings.fullscreen ? "1" : "0");
  text += "\nvolume=" + std::to_string(settings.volumePercent) + "\n";
  return text;
}

// $XDG_CONFIG_HOME/korvanix/desktop.conf, or under ~/.config; empty when
// neither is known.
std::string settingsPath();
// The settings kept at `path`; the defaults when there are none, and also,
// after one line on standard error, when the file is damaged or unreadable.
// What saves killed half-way left beside it is removed first.
DesktopSettings loadSettings(const std::string& path);
// Replaces the file at `path` as a save replaces the profile (atomically,
// only a plain file we may read and write, its link, mode and owner kept),
// making its folder; false after one line on standard error.
bool saveSettings(const std::string& path, const DesktopSettings& settings);
// What the window keeps at the end of a run: saveSettings where nothing
// stands at `path` or our own settings do (through a link too). Anything
// else there, a file that does not read as ours (foreign, damaged), one
// that cannot be read, or no regular file, is left exactly as it is, after
// one line on standard error: it may be the player's, and we never saw it.
bool keepSettings(const std::string& path, const DesktopSettings& settings);

}  // namespace korvanix::shared
