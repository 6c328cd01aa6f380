// A message box's text, wrapped by us to fit the screen: every line within
// its columns, nothing lost, the line breaks already there kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "backends/shared/dialog_text.hpp"

namespace korvanix::shared {
namespace {

std::size_t longestLine(const std::string& text) {
  std::size_t longest = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    std::size_t characters = 0;
    for (std::size_t i = start; i < (end == std::string::npos ? text.size() : end); ++i) {
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++characters;
    }
    longest = std::max(longest, characters);
    if (end == std::string::npos) return longest;
    start = end + 1;
  }
}

TEST(DialogText, WrapsAtSpacesWithinTheColumns) {
  const struct {
    const char* what;
    std::string text;
    std::size_t columns;
    std::string wrapped;
  } cases[] = {
      {"short stays", "Take over?", 20, "Take over?"},
      {"empty", "", 20, ""},
      {"exactly the width", "abcde fghij", 11, "abcde fghij"},
      {"one over", "abcde fghijk", 11, "abcde\nfghijk"},
      {"at the last space that fits", "one two three four five", 10, "one two\nthree four\nfive"},
      {"breaks kept, blank lines too", "first line\n\nsecond", 20, "first line\n\nsecond"},
      {"each paragraph wrapped", "aa bb cc\ndd ee ff", 5, "aa bb\ncc\ndd ee\nff"},
      {"spaces at a break go", "aa    bb", 3, "aa\nbb"},
      {"a word longer than a line is cut", "/home/player/.local/x", 8, "/home/pl\nayer/.lo\ncal/x"},
      {"a long word after words", "in /abcdefghij use", 6, "in\n/abcde\nfghij\nuse"},
      {"a long word of whole lines", "abcdefgh", 4, "abcd\nefgh"},
      // A UTF-8 character counts one column, and is never cut in two.
      {"UTF-8 counts by character", "\xc3\xa9t\xc3\xa9 \xc3\xa9t\xc3\xa9", 7,
       "\xc3\xa9t\xc3\xa9 \xc3\xa9t\xc3\xa9"},
      {"UTF-8 cut between characters", "\xc3\xa9\xc3\xa9\xc3\xa9", 2, "\xc3\xa9\xc3\xa9\n\xc3\xa9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wrapForBox(c.text, c.columns), c.wrapped) << c.what;
  }
}

// The second copy's box, with a long path in it: no line past the box's
// columns, and every word still there in order.
TEST(DialogText, TheSecondCopysTextFits) {
  const std::string text =
      "/home/someone/with/a/rather/long/folder/name/.local/share/korvanix/korvanixqd.sav: "
      "in use by another running korvanix (pid 12345).\n\nThe game is open elsewhere on this "
      "standing. Take over: the other window keeps its play and closes, and it goes on here. "
      "Play without saving: nothing of this run is saved or kept.";
  const std::string wrapped = wrapForBox(text);
  EXPECT_LE(longestLine(wrapped), BOX_COLUMNS);
  std::string joined;
  std::string squeezed;
  for (const char c : wrapped) {
    if (c != '\n' && c != ' ') joined += c;
  }
  for (const char c : text) {
    if (c != '\n' && c != ' ') squeezed += c;
  }
  EXPECT_EQ(joined, squeezed) << "nothing lost or moved";
  EXPECT_NE(wrapped.find("\n\nThe game"), std::string::npos) << "the blank line kept";
}

}  // namespace
}  // namespace korvanix::shared
