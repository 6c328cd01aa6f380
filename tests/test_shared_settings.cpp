// The desktop window's kept settings: what is read back is what was written,
// a damaged or foreign file is refused whole, never half-read, and the file
// is saved exactly as the profile is.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "backends/shared/settings.hpp"
#include "support/path_kinds.hpp"

namespace korvanix::shared {
namespace {

// Checks the settings in two layers: first the text alone, formatted and parsed in memory, then
// real files in a temporary folder, through loading, saving and keeping. Hand-written bodies get
// the proper first line from a helper, so that a case turns on its body and not on its header.
// Three parameterised suites are driven by tables: damaged texts, kinds of path, and what already
// stands at the path. The file functions report on stderr, so the tests capture it around each
// such call and hold a refusal to a single line.
std::string withHeaderText(const std::string& body) {
  return std::string(SETTINGS_FIRST_LINE) + "\n" + body;
}

TEST(DesktopSettingsTest, WrittenSettingsReadBack) {
  // The cases sit on the edges of what is accepted: volumes 100 and 0, and the largest side beside
  // the smallest, 1.
  for (const DesktopSettings kept :
       {DesktopSettings{720, 960, false, 100}, DesktopSettings{240, 320, true, 0},
        DesktopSettings{SETTINGS_MAX_SIDE, 1, false, 40},
        // No size kept yet (a first run that watched a replay, or had
        // --window-scale): still a file of ours, its volume kept.
        DesktopSettings{0, 0, true, 30}}) {
    DesktopSettings read;
    std::string error;
    ASSERT_TRUE(parseSettings(formatSettings(kept), read, error)) << error;
    EXPECT_EQ(read.windowWidth, kept.windowWidth);
    EXPECT_EQ(read.windowHeight, kept.windowHeight);
    EXPECT_EQ(read.fullscreen, kept.fullscreen);
    EXPECT_EQ(read.volumePercent, kept.volumePercent);
  }
}

// A missing volume is accepted, where the damaged table below has a missing fullscreen line
// refused.
TEST(DesktopSettingsTest, AFileFromBeforeTheVolumeReadsAtFullVolume) {
  DesktopSettings read;
  // Set to something other than 100 first, so the check at the end shows that the parser itself
  // writes the full volume and doesn't just leave the caller's value standing.
  read.volumePercent = 30;
  std::string error;
  ASSERT_TRUE(parseSettings(withHeaderText("window-width=480\nwindow-height=640\nfullscreen=0\n"),
                            read, error))
      << error;
  EXPECT_EQ(read.windowWidth, 480);
  EXPECT_EQ(read.volumePercent, 100);
}

// Only the settings may change places; the first line still leads. Here fullscreen comes first and
// the height before the width.
TEST(DesktopSettingsTest, OrderOfLinesDoesNotMatter) {
  DesktopSettings read;
  std::string error;
  ASSERT_TRUE(parseSettings(
      std::string(SETTINGS_FIRST_LINE) + "\nfullscreen=1\nwindow-height=640\nwindow-width=480\n",
      read, error))
      << error;
  EXPECT_EQ(read.windowWidth, 480);
  EXPECT_EQ(read.windowHeight, 640);
  EXPECT_TRUE(read.fullscreen);
}

// One text the parser must refuse. The text is a std::string and not a C string because the binary
// case holds a zero byte; the label goes into failure messages and, reworked, into the test's
// name.
struct DamagedCase {
  const char* what;
  std::string text;
};

// Gives a body the right first line, so that a refusal must come from what follows it.
std::string withHeader(const std::string& body) {
  return std::string(SETTINGS_FIRST_LINE) + "\n" + body;
}

class DamagedSettingsTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedSettingsTest, GivesNothingAndSaysWhy) {
  // The sides 111 and 222 occur in none of the damaged texts, so a parser that stored a width
  // before finding the fault further down would be caught by the comparisons below.
  const DesktopSettings untouched{111, 222, true};
  DesktopSettings read = untouched;
  std::string error;
  EXPECT_FALSE(parseSettings(GetParam().text, read, error)) << GetParam().what;
  // A refusal has to come with a reason, since the caller has nothing else to show for it.
  EXPECT_FALSE(error.empty()) << GetParam().what;
  EXPECT_EQ(read.windowWidth, untouched.windowWidth) << GetParam().what;
  EXPECT_EQ(read.windowHeight, untouched.windowHeight) << GetParam().what;
  EXPECT_EQ(read.fullscreen, untouched.fullscreen) << GetParam().what;
}

// Most texts are an acceptable file with one thing wrong: "cut short" lacks only its last newline,
// "trailing space" has one blank after 480. The binary text needs its explicit length of 3, or the
// constructor would stop at the leading zero byte and repeat the empty case. "Too long" adds
// SETTINGS_MAX_BYTES characters to a body that is complete already, so the whole is sure to pass
// the limit.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedSettingsTest,
    ::testing::Values(
        DamagedCase{"empty", ""}, DamagedCase{"header only", withHeader("")},
        DamagedCase{"foreign header", "[window]\nwindow-width=480\n"},
        DamagedCase{"binary", std::string("\0\xff\x7f", 3)},
        DamagedCase{"a later version", "# korvanix desktop settings 2\n"},
        DamagedCase{"cut short", withHeader("window-width=480\nwindow-height=640\nfullscreen=1")},
        DamagedCase{"a setting missing", withHeader("window-width=480\nwindow-height=640\n")},
        DamagedCase{"a width without a height", withHeader("window-width=480\nfullscreen=0\n")},
        DamagedCase{"a height without a width", withHeader("window-height=640\nfullscreen=0\n")},
        DamagedCase{"a setting twice",
                    withHeader("window-width=480\nwindow-width=480\nwindow-height=640\n"
                               "fullscreen=0\n")},
        DamagedCase{"unknown name",
                    withHeader("window-width=480\nwindow-height=640\nfullscreen=0\nvsync=1\n")},
        DamagedCase{"no equals sign",
                    withHeader("window-width 480\nwindow-height=640\nfullscreen=0\n")},
        DamagedCase{"zero width", withHeader("window-width=0\nwindow-height=640\nfullscreen=0\n")},
        DamagedCase{"negative height",
                    withHeader("window-width=480\nwindow-height=-640\nfullscreen=0\n")},
        DamagedCase{"too large",
                    withHeader("window-width=16385\nwindow-height=640\nfullscreen=0\n")},
        DamagedCase{"overflowing",
                    withHeader("window-width=99999999999\nwindow-height=640\nfullscreen=0\n")},
        DamagedCase{"trailing space",
                    withHeader("window-width=480 \nwindow-height=640\nfullscreen=0\n")},
        DamagedCase{"plus sign",
                    withHeader("window-width=+480\nwindow-height=640\nfullscreen=0\n")},
        DamagedCase{"fullscreen not 0 or 1",
                    withHeader("window-width=480\nwindow-height=640\nfullscreen=yes\n")},
        DamagedCase{"volume above 100",
                    withHeader("window-width=480\nwindow-height=640\nfullscreen=0\nvolume=101\n")},
        DamagedCase{"volume negative",
                    withHeader("window-width=480\nwindow-height=640\nfullscreen=0\nvolume=-10\n")},
        DamagedCase{"volume twice", withHeader("window-width=480\nwindow-height=640\nfullscreen=0\n"
                                               "volume=50\nvolume=60\n")},
        DamagedCase{"volume alone", withHeader("volume=50\n")},
        DamagedCase{"carriage returns",
                    withHeader("window-width=480\r\nwindow-height=640\r\nfullscreen=0\r\n")},
        DamagedCase{"too long", withHeader("window-width=480\nwindow-height=640\nfullscreen=0\n") +
                                    std::string(SETTINGS_MAX_BYTES, '#')}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) {
      std::string name = info.param.what;
      // GoogleTest takes only letters, digits and underscores in a parameter's name, and no name
      // twice: "fullscreen not 0 or 1" becomes "fullscreen_not_0_or_1". Two labels that differ
      // only in punctuation would therefore clash.
      for (char& c : name) {
        // The cast matters because isalnum is undefined for a negative char.
        if (!(std::isalnum(static_cast<unsigned char>(c)) != 0)) c = '_';
      }
      return name;
    });

// --- the file on disk: the profile's own rules ------------------------------------

class SettingsPathKindTest : public ::testing::TestWithParam<testing::PathKind> {};

// The shared helper expects a save that hands back its error as a string, while saveSettings
// writes it to stderr. The lambda bridges the two by capturing stderr around the one call.
TEST_P(SettingsPathKindTest, SavedAsTheProfileIs) {
  const DesktopSettings kept{480, 640, true};
  testing::expectSaveFollowsTheTable(
      GetParam(), formatSettings(kept), [&](const std::string& path, std::string& error) {
        ::testing::internal::CaptureStderr();
        const bool saved = saveSettings(path, kept);
        // Ends the capture before anything is checked; GoogleTest allows one stderr capture at a
        // time, so it must be closed before the next begins.
        error = ::testing::internal::GetCapturedStderr();
        if (saved) {
          EXPECT_EQ(error, "") << "a save that worked said something";
        } else {
          // Counting newlines proves both that something was said and that it was one whole line.
          EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
        }
        return saved;
      });
}

INSTANTIATE_TEST_SUITE_P(Kinds, SettingsPathKindTest, ::testing::ValuesIn(testing::pathKinds()),
                         testing::pathKindName);

// Gives the number of a process that has ended. The child exits at once and is waited for; without
// the wait it would linger as a zombie and its number would still count as taken.
long deadProcess() {
  const pid_t child = ::fork();
  // _exit and not exit: the child must not run the test program's exit handlers or flush its copy
  // of the parent's buffered output.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// A save killed half-way leaves its temporary: the next start removes it,
// and leaves the file and anything else beside it alone.
TEST(DesktopSettingsFileTest, WhatAKilledSaveLeftIsRemovedAtTheNextStart) {
  testing::TemporaryFolder folder;
  const std::string path = (folder.path() / "desktop.conf").string();
  const DesktopSettings kept{480, 640, false};
  ASSERT_TRUE(saveSettings(path, kept));
  // The name has the shape of a save's temporary: a dot, the file's own name, ".saving.", a
  // process number and a suffix. The number is a dead process's, so no running save can own the
  // file.
  const std::string left =
      (folder.path() / (".desktop.conf.saving." + std::to_string(deadProcess()) + ".a1B2c3"))
          .string();
  // The first line broken off, as a write stopped half-way would leave it.
  testing::writeFile(left, "# korvanix desk");
  // Shares the beginning of the name but not the temporary's shape, so the clean-up must pass it
  // by.
  testing::writeFile((folder.path() / "desktop.conf.backup").string(), "mine");
  // Loading is also what clears the leftover; nothing else runs between laying it down and the
  // checks.
  const DesktopSettings read = loadSettings(path);
  EXPECT_EQ(read.windowWidth, 480);
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "desktop.conf.backup"));
}

// A settings file that cannot be read gives the defaults and one line, and
// the save at the end leaves it as it was.
TEST(DesktopSettingsFileTest, AnUnreadableFileGivesTheDefaultsAndIsKept) {
  testing::TemporaryFolder folder;
  const std::string path = (folder.path() / "desktop.conf").string();
  const std::string text = formatSettings(DesktopSettings{480, 640, false});
  // Mode 0200 lets the owner write but not read. This holds for an ordinary user; root reads past
  // the mode bits.
  testing::writeFile(path, text, 0200);
  ::testing::internal::CaptureStderr();
  const DesktopSettings read = loadSettings(path);
  const std::string said = ::testing::internal::GetCapturedStderr();
  // A width of 0 is the default, meaning no size kept, and not the 480 in the file.
  EXPECT_EQ(read.windowWidth, 0);
  // rfind from position 0 can match only at the very start, so this asks whether the line begins
  // with that text.
  EXPECT_EQ(said.rfind("korvanix: settings " + path + ": cannot be read", 0), 0u) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  ::testing::internal::CaptureStderr();
  // Refused even though the mode would allow writing. The capture around it only keeps the
  // expected complaint out of the test's output.
  EXPECT_FALSE(saveSettings(path, DesktopSettings{720, 960, false}));
  ::testing::internal::GetCapturedStderr();
  ::chmod(path.c_str(), 0600);
  // Readable here only because the mode was put back just before.
  EXPECT_EQ(testing::readFile(path), text);
}

// --- what stands at desktop.conf when the window keeps its settings ---------------

struct StandingCase {
  // Used unchanged as the test's name, so it must hold only letters, digits and underscores, and
  // be unique.
  const char* what;
  // Lays it down in the folder; the path the window keeps its settings at.
  std::string (*make)(const std::filesystem::path& folder);
  // Both what keepSettings must return and which half of the test's checks apply; when true, the
  // text to look for goes unused and is left empty.
  bool replaced;
  const char* says;  // in the one line of a refusal
};

// Differs from the settings the test then keeps in every field, so an old file can't pass for a
// new one. Being at namespace scope, it can be used by the table's lambdas, which must capture
// nothing to convert to plain function pointers.
const std::string OURS = formatSettings(DesktopSettings{480, 640, false, 70});

std::string confIn(const std::filesystem::path& folder) {
  return (folder / "desktop.conf").string();
}

std::string fileHolding(const std::filesystem::path& folder, const std::string& text,
                        mode_t mode = 0644) {
  testing::writeFile(confIn(folder), text, mode);
  return confIn(folder);
}

// Returns the link's path and not its target's, so the save has to deal with the link itself.
std::string linkToFileHolding(const std::filesystem::path& folder, const std::string& text) {
  std::filesystem::create_directory(folder / "dotfiles");
  testing::writeFile((folder / "dotfiles" / "korvanix.conf").string(), text, 0600);
  std::filesystem::create_symlink(folder / "dotfiles" / "korvanix.conf", confIn(folder));
  return confIn(folder);
}

class KeepSettingsTest : public ::testing::TestWithParam<StandingCase> {};

// Only a missing file or the game's own is replaced; whatever else stands
// there, the game never saw as its own and leaves it, byte for byte, with
// one line.
TEST_P(KeepSettingsTest, ReplacesOnlyWhatReadsAsOurs) {
  const StandingCase& standing = GetParam();
  testing::TemporaryFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string path = standing.make(folder.path());
  // Taken after the case is laid down and before the save, as the state a refusal must leave and
  // as the record of which entries were links.
  const testing::Tree before = testing::treeOf(folder.path());
  const DesktopSettings next{720, 960, true, 30};
  ::testing::internal::CaptureStderr();
  const bool kept = keepSettings(path, next);
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(kept, standing.replaced) << said;
  if (!standing.replaced) {
    // The whole folder is compared, not just the settings file, so a temporary left beside it
    // would also fail.
    EXPECT_EQ(testing::treeOf(folder.path()), before) << "a refused save changed something";
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.rfind("korvanix: settings " + path + ": not saved", 0), 0u) << said;
    EXPECT_NE(said.find(standing.says), std::string::npos) << said;
    return;
  }
  EXPECT_EQ(said, "");
  // Reading follows a link, so in the linked case this checks the text of the file it names.
  EXPECT_EQ(testing::readFile(path), formatSettings(next));
  // A link to our own stays a link; the file it names takes the text.
  for (const auto& [name, entry] : before) {
    // The first half of an entry is its file mode. A save that renamed a new file over the link
    // would put the right text at the path and still fail here.
    if (S_ISLNK(entry.first)) {
      EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / name)) << name;
    }
  }
}

// "missing_folders" names a path two folders deep, neither of which exists, so the save has to
// make them.
INSTANTIATE_TEST_SUITE_P(
    Standing, KeepSettingsTest,
    ::testing::Values(
        StandingCase{"missing", [](const auto& f) { return confIn(f); }, true, ""},
        StandingCase{"missing_folders", [](const auto& f) { return confIn(f / "korvanix" / "a"); },
                     true, ""},
        StandingCase{"ours", [](const auto& f) { return fileHolding(f, OURS); }, true, ""},
        StandingCase{"ours_from_before_the_volume",
                     [](const auto& f) {
                       return fileHolding(f, withHeaderText("window-width=480\nwindow-height=640\n"
                                                            "fullscreen=0\n"));
                     },
                     true, ""},
        StandingCase{"a_link_to_ours", [](const auto& f) { return linkToFileHolding(f, OURS); },
                     true, ""},
        StandingCase{"foreign_text",
                     [](const auto& f) { return fileHolding(f, "[window]\nwidth=480\n"); }, false,
                     "does not read as ours (not a korvanix settings file)"},
        StandingCase{"empty", [](const auto& f) { return fileHolding(f, ""); }, false,
                     "does not read as ours"},
        StandingCase{"damaged",
                     [](const auto& f) {
                       return fileHolding(f, withHeaderText("window-width=480\nvsync=1\n"));
                     },
                     false, "does not read as ours (line 3 names no setting)"},
        StandingCase{"unreadable", [](const auto& f) { return fileHolding(f, OURS, 0200); }, false,
                     "cannot be read"},
        StandingCase{"a_folder",
                     [](const auto& f) {
                       std::filesystem::create_directory(confIn(f));
                       return confIn(f);
                     },
                     false, "not a regular file"},
        StandingCase{"a_link_to_a_foreign_file",
                     [](const auto& f) { return linkToFileHolding(f, "[window]\nwidth=480\n"); },
                     false, "does not read as ours"},
        StandingCase{"a_link_to_nothing",
                     [](const auto& f) {
                       // The target is never made. A check that follows links would see this as a
                       // missing file, which may be replaced; a link to nothing must be told apart
                       // and refused.
                       std::filesystem::create_symlink(f / "gone", confIn(f));
                       return confIn(f);
                     },
                     false, "a link to nothing"}),
    [](const ::testing::TestParamInfo<StandingCase>& info) {
      return std::string(info.param.what);
    });

}  // namespace
}  // namespace korvanix::shared
