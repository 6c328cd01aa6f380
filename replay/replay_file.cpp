/*
 * Reads the text of a recorded run, line by line, into a Replay, and supplies the small writers
 * that put quoted text, hex digests and messages into the same spelling. loadReplay() brings a
 * whole file into memory and hands it to parseReplay(), which runs one Reader over it. The Reader
 * takes the opening lines in a fixed order, then body lines until the end line, and has Words
 * split up the lines it parses. Records hold numbers and indexes into shared lists of the Replay
 * (digits, deltas, codes, chains), so a record means nothing without the Replay it was read into.
 * Text digests on the check and end lines tie the lines above them together, and the first failure
 * stops the reading with a line number and a message.
 */
#include "replay/replay_file.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/reading_file.hpp"
#include "res/layout.hpp"

namespace korvanix::replay {

namespace {

constexpr char HEX[] = "0123456789abcdef";

// Capitals are refused: digests and escapes are written from HEX, which has small letters, so a
// value has one spelling.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One line, word by word; a word that opens with a quote runs to its closing
// quote and comes back unescaped.
class Words {
 public:
  // Keeps a view and copies nothing, so the text behind `line` must outlive this object. Copying a
  // Words is cheap and gives a second reading position on the same line, which endLine() uses to
  // look ahead.
  explicit Words(std::string_view line) : line_(line) {}

  // A space that ends the line leaves us past the end, so it is never at
  // the end: words are one space apart with nothing after the last.
  bool atEnd() const { return position_ == line_.size(); }

  // The next plain word; false at the end of the line, or for an empty word
  // (two spaces, or one at either end of the line).
  bool word(std::string_view& out) {
    // The position can be one past the size after a trailing space, hence >= and not ==.
    if (position_ >= line_.size()) return false;
    const std::size_t end = line_.find(' ', position_);
    const std::size_t stop = end == std::string_view::npos ? line_.size() : end;
    out = line_.substr(position_, stop - position_);
    position_ = end == std::string_view::npos ? line_.size() : afterSpace(end);
    return !out.empty();
  }

  // The digits are checked first because from_chars would stop quietly at the x of `12x` and
  // report 12. Twenty characters are enough for the largest 64-bit value, and from_chars itself
  // reports a twenty-digit number that overflows. `out` may already be changed when this returns
  // false.
  bool number(std::uint64_t& out, std::uint64_t most) {
    std::string_view text;
    if (!word(text) || text.size() > 20) return false;
    for (const char c : text) {
      if (c < '0' || c > '9') return false;
    }
    const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    return result.ec == std::errc() && out <= most;
  }

  bool hex(std::uint64_t& out) {
    std::string_view text;
    if (!word(text) || text.size() != 16) return false;
    out = 0;
    for (const char c : text) {
      const int value = hexValue(c);
      if (value < 0) return false;
      out = out << 4 | static_cast<std::uint64_t>(value);
    }
    return true;
  }

  // A quoted text or the word none.
  bool text(bool& present, std::string& out) {
    if (position_ >= line_.size()) return false;
    // The character after the four letters must be a space or the end of the line, so `nonesuch`
    // is not taken for none; it falls through to the quote test and fails there.
    if (line_.substr(position_, 4) == "none" &&
        (position_ + 4 == line_.size() || line_[position_ + 4] == ' ')) {
      present = false;
      out.clear();
      std::string_view skipped;
      return word(skipped);
    }
    present = true;
    out.clear();
    if (atEnd() || line_[position_] != '"') return false;
    std::size_t i = position_ + 1;
    // Leaves `i` on the closing quote, or at the end of the line when there is none. A quote
    // inside the text does not stop the loop, because the escape branch steps over it together
    // with its backslash.
    for (; i < line_.size() && line_[i] != '"'; ++i) {
      if (line_[i] != '\\') {
        out += line_[i];
        continue;
      }
      if (++i == line_.size()) return false;
      switch (line_[i]) {
        case '\\':
        case '"':
          out += line_[i];
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'x': {
          // Both hex digits must lie inside the line. `\x0a` gives 0 * 16 + 10, the byte 10; `i`
          // then moves two on, and the loop's own step passes the last digit.
          if (i + 2 >= line_.size()) return false;
          const int high = hexValue(line_[i + 1]);
          const int low = hexValue(line_[i + 2]);
          if (high < 0 || low < 0) return false;
          out += static_cast<char>(high * 16 + low);
          i += 2;
          break;
        }
        default:
          return false;
      }
    }
    if (i == line_.size()) return false;
    position_ = i + 1;
    // After the closing quote comes the end of the line or one space. Text glued to the quote, as
    // in `"a"b`, is refused here instead of being read as the next word.
    if (!atEnd()) {
      if (line_[position_] != ' ') return false;
      position_ = afterSpace(position_);
    }
    return true;
  }

 private:
  // For `n 5 ` the last space is at 3 and the size is 4, so the position becomes 5. atEnd() is
  // then false and word() fails, which is how a trailing space gets refused by callers that ask
  // for either.
  std::size_t afterSpace(std::size_t space) const {
    return space + 1 == line_.size() ? line_.size() + 1 : space + 1;
  }

  std::string_view line_;
  std::size_t position_ = 0;
};

// A packed digit's value, -1 for a character that is none.
int digitValue(char c) {
  // Code lengths are spelled with the same digits as packed values: A is 0, B is 1, and e is 4 +
  // 26 = 30.
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// The canonical code of `size` lengths (0 for no word) from `low` up: words
// go to the shorter lengths first, and within a length to the smaller
// differences. The lengths are known to make a complete code.
void canonicalCode(std::uint32_t low, const std::uint8_t* lengths, std::size_t size,
                   PrefixCode& code) {
  // The Reader passes the same PrefixCode again for later tables, so old counts must go first. For
  // low 10 and lengths 2, 1, 2 there is one word of length 1 and two of length 2; next[2] becomes
  // 1, and the symbols come out as 11, 10, 12.
  code.counts.fill(0);
  std::size_t entries = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (lengths[i] == 0) continue;
    ++code.counts[lengths[i]];
    ++entries;
  }
  std::array<std::size_t, MAX_CODE_LENGTH + 1> next{};
  for (std::uint32_t length = 2; length <= MAX_CODE_LENGTH; ++length) {
    next[length] = next[length - 1] + code.counts[length - 1];
  }
  code.symbols.resize(entries);
  for (std::size_t i = 0; i < size; ++i) {
    if (lengths[i] > 0) code.symbols[next[lengths[i]]++] = low + static_cast<std::uint32_t>(i);
  }
}

constexpr const char* TAPS_PLACE = "t lines must come just before an r, b, e or h line";

// Good for one read(): the position, digest and counts begin at their initial values and are not
// reset. After a failure the Replay holds what was read up to that point, so callers must go by
// the result before using it.
class Reader {
 public:
  Reader(std::string_view text, Replay& out, ReplayError& error)
      : text_(text), out_(out), error_(error) {}

  bool read() {
    out_ = Replay{};
    std::string_view line;
    if (!nextLine(line))
      return fail(1, "the replay stops before its first line ends: empty or cut short");
    if (!header(line)) return false;
    if (!nextLine(line))
      return fail(2, "the replay stops before its profile line: it was cut short");
    // Files from version 4 on have an art line and may have a play line before the profile. Older
    // ones go straight to the profile, so out_.art and out_.play stay as the reset above left
    // them.
    if (version_ >= 4) {
      if (!artLine(line)) return false;
      if (!nextLine(line))
        return fail(lineNumber_ + 1, "the replay stops before its profile line: it was cut short");
      if (line.substr(0, 5) == "play ") {
        if (!playLine(line)) return false;
        if (!nextLine(line)) {
          return fail(lineNumber_ + 1,
                      "the replay stops before its profile line: it was cut short");
        }
      }
    }
    if (!profileLine(line)) return false;
    // The end line is the one way to success. Running out of whole lines is reported as a cut-off
    // file, even when the records so far were good.
    while (nextLine(line)) {
      if (line.substr(0, 4) == "end ") return endLine(line) && nothingAfter();
      if (!bodyLine(line)) return false;
    }
    return fail(lineNumber_ + 1, "the replay stops before its end line: it was cut short");
  }

 private:
  bool fail(std::size_t line, std::string message) {
    error_.line = line;
    error_.message = std::move(message);
    return false;
  }
  // fail() takes a std::string, so the text is copied before this returns. Callers may therefore
  // pass the c_str() of a temporary string.
  bool bad(const char* what) { return fail(lineNumber_, what); }

  // The next whole line; a last line without its newline is a cut-off one.
  bool nextLine(std::string_view& line) {
    if (position_ >= text_.size()) return false;
    const std::size_t end = text_.find('\n', position_);
    if (end == std::string_view::npos) return false;
    // Folds in the line returned by the call before, newline included, and not the one about to be
    // returned. While a line is being parsed, digestBefore_ thus covers exactly the text above it,
    // which is what a check or end line can state about itself. The first call folds in nothing.
    digestBefore_ = fnv1a(text_.substr(lineStart_, position_ - lineStart_), digestBefore_);
    lineStart_ = position_;
    line = text_.substr(position_, end - position_);
    position_ = end + 1;
    ++lineNumber_;
    return true;
  }

  bool header(std::string_view line) {
    Words words(line);
    std::string_view name;
    std::uint64_t version = 0;
    if (!words.word(name) || name != FORMAT_NAME) {
      return bad("not a replay: the first line does not name the korvanix-replay format");
    }
    // The wide limit keeps two errors apart: a readable but unsupported number gets the message
    // below that names the supported range.
    if (!words.number(version, 1'000'000) || !words.atEnd()) {
      return bad("the first line's version is not a number");
    }
    if (version < OLDEST_VERSION || version > FORMAT_VERSION) {
      return bad(("version " + std::to_string(version) + " of the format, this program reads " +
                  std::to_string(OLDEST_VERSION) + " to " + std::to_string(FORMAT_VERSION))
                     .c_str());
    }
    version_ = version;
    out_.version = static_cast<int>(version);
    return true;
  }

  bool artLine(std::string_view line) {
    Words words(line);
    std::string_view keyword;
    std::uint64_t art = 0;
    if (!words.word(keyword) || keyword != "art" || !words.number(art, 1'000'000) || art == 0 ||
        !words.atEnd()) {
      return bad("expected the art the frames were drawn with: art N");
    }
    out_.art = static_cast<std::uint32_t>(art);
    return true;
  }

  // read() comes here just for a line that opens with `play `, so the keyword is stepped over
  // without comparing it again.
  bool playLine(std::string_view line) {
    Words words(line);
    std::string_view keyword;
    PlayIdentity& play = out_.play;
    // Seconds up to the year 9999.
    if (!words.word(keyword) || !words.hex(play.id) || play.id == 0 ||
        !words.number(play.startedSeconds, 253'402'300'799) || !words.atEnd()) {
      return bad("expected play ID SECONDS: 16 hex digits, not all 0, and a time");
    }
    return true;
  }

  // `profile none` and `profile ""` differ: the first clears hasProfile, the second sets it with
  // an empty text.
  bool profileLine(std::string_view line) {
    Words words(line);
    std::string_view keyword;
    if (!words.word(keyword) || keyword != "profile" ||
        !words.text(out_.hasProfile, out_.profile) || !words.atEnd()) {
      return bad("expected the starting profile: profile \"TEXT\" or profile none");
    }
    return true;
  }

  bool addPasses(std::uint64_t count) {
    // `count` was held to MAX_PASSES when its line was read and passes_ was within it too, so the
    // sum is at most twice that before it is tested. The second test measures from the last check
    // line, or from the start when there has been none.
    passes_ += count;
    if (passes_ > MAX_PASSES) return bad("more passes than any play has: a damaged file");
    if (passes_ - checkedPasses_ > MOST_PASSES_UNCHECKED) {
      return bad(("more than " + std::to_string(MOST_PASSES_UNCHECKED) +
                  " passes without a check: no version of the game writes that")
                     .c_str());
    }
    return true;
  }

  bool bodyLine(std::string_view line) {
    Words words(line);
    std::string_view keyword;
    // The result can be ignored: an empty line leaves the keyword empty, which matches no branch
    // and ends as not a record.
    words.word(keyword);
    Record record;
    std::uint64_t count = 0;
    std::uint64_t delta = 0;
    if (keyword == "n") {
      record.kind = RecordKind::Idle;
      if (!words.number(count, MAX_PASSES) || count == 0 || !words.atEnd()) {
        return bad("expected n PASSES");
      }
    } else if (keyword == "r" || keyword == "b" || keyword == "e") {
      const bool packed = keyword != "r";
      record.escaped = keyword == "e";
      record.kind = packed ? RecordKind::Packed : RecordKind::Even;
      if (!words.number(delta, 0xFFFFFFFFu)) {
        return bad("the tick difference is not a number from 0 to 4294967295");
      }
      std::uint64_t width = 0;
      if (packed && !words.number(width, 6)) return bad("expected a width of 1 to 6 bits");
      // An e line needs two bits, since its all-ones value marks an escape and one bit would leave
      // 0 as the sole ordinary value. The sum is made in 64 bits so it cannot wrap: from
      // 4294967290 with width 3 the largest difference would be 4294967297, which is refused.
      if (packed &&
          (width < (record.escaped ? 2u : 1u) || delta + (1u << width) - 1 > 0xFFFFFFFFu)) {
        return bad("expected a width of 1 to 6 bits that keeps the tick difference in range");
      }
      record.width = static_cast<std::uint8_t>(width);
      if (!words.number(count, MAX_PASSES) || count == 0) return bad("expected a count of passes");
      // The digits must be stored before escapedDeltas() runs, because it looks through them to
      // learn how many numbers follow on the line.
      if (packed && !packedDigits(words, count, record)) return false;
      if (record.escaped && !escapedDeltas(words, count, record)) return false;
      if (!words.atEnd()) return bad("more on the line than its record holds");
      out_.ticks += count;
    } else if (keyword == "t" && version_ >= 2) {
      std::uint64_t index = 0;
      std::uint64_t x = 0;
      std::uint64_t y = 0;
      if (!words.number(index, MAX_PASSES) || !words.number(x, 0xFFFF) ||
          !words.number(y, 0xFFFF) || !words.atEnd()) {
        return bad("expected t PASS X Y, X and Y from 0 to 65535");
      }
      // `index` counts from 0 within the coming line, the stored pass from 1 over the whole run.
      // With 100 passes read, `t 4` is pass 105, and a second `t 4` is refused because 105 <= 105.
      // The first tap of a group needs no comparison, as earlier taps belong to passes already
      // counted.
      if (tapsWaiting_ > 0 && index + passes_ + 1 <= out_.runMessages.back().pass) {
        return bad("a t line for a pass no later than the t line's before it");
      }
      out_.runMessages.push_back(
          {static_cast<std::uint32_t>(passes_ + index + 1),
           platform::packPosition(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y))});
      ++tapsWaiting_;
      ++out_.messages;
      return true;
    } else if (keyword == "h" && version_ >= 2) {
      record.kind = RecordKind::Coded;
      if (!words.number(count, MAX_PASSES) || count == 0) return bad("expected a count of passes");
      std::uint32_t code = 0;
      // codeTable() has to come first, for it leaves in lastCode_ the tables that codedDigits()
      // decodes with.
      if (!codeTable(words, code) || !codedDigits(words, count, record)) return false;
      // Set this late on purpose: until here record.data held the place of the first digit, from
      // which codedDigits() worked out record.cursor. From now on data is the index of the code
      // and cursor the first bit of the words.
      record.data = code;
      if (!words.atEnd()) return bad("more on the line than its record holds");
      out_.ticks += count;
    } else if (keyword == "p") {
      record.kind = RecordKind::Pass;
      count = 1;
      if (!passLine(words, record)) return false;
    } else if (keyword == "check") {
      if (tapsWaiting_ > 0) return bad(TAPS_PLACE);
      record.kind = RecordKind::Check;
      std::uint64_t text = 0;
      std::uint64_t pass = 0;
      std::uint64_t state = 0;
      std::uint64_t chain = 0;
      if (version_ >= 3) {
        if (!words.number(pass, MAX_PASSES + 1) || !words.hex(state) || !words.hex(chain) ||
            !words.hex(text) || !words.atEnd()) {
          return bad("expected check PASS STATE CHAIN TEXT (three digests of 16 hex digits)");
        }
        record.data = static_cast<std::uint32_t>(out_.chains.size());
        out_.chains.push_back(chain);
      } else if (!words.number(pass, MAX_PASSES + 1) || !words.hex(state) || !words.hex(text) ||
                 !words.atEnd()) {
        return bad("expected check PASS STATE TEXT (two digests of 16 hex digits)");
      }
      // A check stands for the state before the pass it names, so after 2000 passes it must say
      // 2001. That is also why its limit is MAX_PASSES + 1.
      if (pass != passes_ + 1) return bad("the check names another pass than the next one");
      record.count = static_cast<std::uint32_t>(pass);
      // The 64-bit state is split over two fields: 0x0123456789abcdef puts 0x89abcdef in delta and
      // 0x01234567 in cursor.
      record.delta = static_cast<std::uint32_t>(state);
      record.cursor = static_cast<std::uint32_t>(state >> 32);
      if (text != digestBefore_) {
        return fail(lastCheckLine_ + 1,
                    "this line or one before line " + std::to_string(lineNumber_) +
                        " was changed after the recording: the text digest does not match");
      }
      lastCheckLine_ = lineNumber_;
      checkedPasses_ = passes_;
      // Goes in without keep(). Since keep() looks no further back than the last record, runs on
      // the two sides of a check stay apart, and the check keeps its place between them.
      out_.records.push_back(record);
      return true;
    } else {
      return bad("not a record of a replay");
    }
    // In a Pass record, count is the number of ticks and delta the message's wParam, both filled
    // by passLine(), so they must not be overwritten with the pass count of 1.
    if (record.kind != RecordKind::Pass) {
      record.count = static_cast<std::uint32_t>(count);
      record.delta = static_cast<std::uint32_t>(delta);
    }
    // This must precede addPasses(), because the taps are compared with passes_ as it was before
    // this record.
    if (tapsWaiting_ > 0 && !takeWaitingTaps(record)) return false;
    if (!addPasses(count)) return false;
    keep(record);
    return true;
  }

  // A pass with nothing in it is an idle pass, one with a single tick a run
  // of one; runs of the same kind then fold into the record before.
  void keep(Record record) {
    // `p : 16` followed by `r 16 3` becomes one Even record of 4 passes with delta 16. The tick
    // moves from the end of out_.deltas, where passLine() has just put it, into the record itself.
    // Taps survive the folding because runMessages holds pass numbers of the whole run, not places
    // in a record.
    if (record.kind == RecordKind::Pass && !record.hasMessage() && record.count <= 1) {
      if (record.count == 0) {
        record.kind = RecordKind::Idle;
      } else {
        record.kind = RecordKind::Even;
        record.delta = out_.deltas.back();
        out_.deltas.pop_back();
      }
      record.count = 1;
      record.data = 0;
    }
    if (!out_.records.empty()) {
      Record& last = out_.records.back();
      if (last.kind == record.kind &&
          (record.kind == RecordKind::Idle ||
           (record.kind == RecordKind::Even && last.delta == record.delta))) {
        last.count += record.count;  // no more than MAX_PASSES in all
        return;
      }
    }
    out_.records.push_back(record);
  }

  // The t lines before a run of one-tick passes tap passes of it.
  bool takeWaitingTaps(const Record& record) {
    if (record.kind != RecordKind::Even && record.kind != RecordKind::Packed &&
        record.kind != RecordKind::Coded) {
      return bad(TAPS_PLACE);
    }
    // Waiting taps are in increasing order, so testing the last one bounds the rest. With 100
    // passes before a record of 50, `t 49` is pass 150 and fits, while `t 50` is 151 and does not.
    if (out_.runMessages.back().pass > passes_ + record.count) {
      return bad("a t line for a pass past the end of the line after it");
    }
    tapsWaiting_ = 0;
    return true;
  }

  bool packedDigits(Words& words, std::uint64_t count, Record& record) {
    // Rounds up to whole digits of six bits. Ten passes of width 4 are 40 bits, so (40 + 5) / 6 =
    // 7 digits with 2 spare bits, and the mask below requires the low 2 bits of the last digit to
    // be 0.
    const std::uint64_t expected = (count * record.width + 5) / 6;
    std::uint64_t written = 0;
    if (!digitWord(words, expected, record, written)) return false;
    if (written != expected) return bad("the digits do not match the count of passes");
    const unsigned spare = static_cast<unsigned>(expected * 6 - count * record.width);
    if ((out_.digits.back() & ((1u << spare) - 1)) != 0) return bad("bits set past the last pass");
    return true;
  }

  // The digits, where D(K) stands for the digit D written K times; at most
  // `expected` of them.
  bool digitWord(Words& words, std::uint64_t expected, Record& record, std::uint64_t& written) {
    std::string_view digits;
    if (!words.word(digits)) return bad("the digits are missing");
    record.data = static_cast<std::uint32_t>(out_.digits.size());
    for (std::size_t i = 0; i < digits.size(); ++i) {
      if (digits[i] == '(') {
        const std::size_t close = digits.find(')', i);
        std::uint64_t times = 0;
        const std::string_view number = digits.substr(i + 1, close - i - 1);
        // The order of the tests matters: `written == 0` covers a repeat at the start, before
        // digits[i - 1] is read. A missing `)` makes the length above wrap, which substr() cuts to
        // the rest of the word, and is refused here. `written` is not above `expected` at this
        // point, so the subtraction cannot wrap.
        if (written == 0 || digits[i - 1] == ')' || close == std::string_view::npos ||
            number.empty() || number.size() > 9 ||
            std::from_chars(number.data(), number.data() + number.size(), times).ptr !=
                number.data() + number.size() ||
            times < 2 || times - 1 > expected - written) {
          return bad("a repeat D(K) that does not fit: K from 2, after a digit, within the count");
        }
        // Tested before the digits are added, so a few characters of text cannot ask for a huge
        // list. `A(5)` adds 4 here, as the A itself is already stored.
        if (out_.digits.size() + times - 1 > MAX_DIGITS) {
          return bad("more packed digits than any play has");
        }
        out_.digits.insert(out_.digits.end(), times - 1, out_.digits.back());
        written += times - 1;
        i = close;
        continue;
      }
      const int value = digitValue(digits[i]);
      if (value < 0) return bad("a digit outside A-Z a-z 0-9 - _");
      if (++written > expected) return bad("the digits do not match the count of passes");
      out_.digits.push_back(static_cast<std::uint8_t>(value));
    }
    if (out_.digits.size() > MAX_DIGITS) return bad("more packed digits than any play has");
    return true;
  }

  // CODE: `=` for the code of the last h line, or LOW:LENGTHS, a digit for
  // each difference from LOW up giving its word's length, 0 for none; the
  // lengths must make a complete prefix code.
  bool codeTable(Words& words, std::uint32_t& index) {
    std::string_view table;
    if (!words.word(table)) return bad("expected the code: = or LOW:LENGTHS");
    if (table == "=") {
      // The index of the last stored code matches lastCode_, since both change together at the end
      // of this method.
      if (out_.codes.empty()) return bad("an h line with = but no code on a line before it");
      index = static_cast<std::uint32_t>(out_.codes.size() - 1);
      return true;
    }
    const std::size_t colon = table.find(':');
    std::uint64_t low = 0;
    if (colon == std::string_view::npos || !decimal(table.substr(0, colon), low) ||
        low > 0xFFFFFFFFu) {
      return bad("expected the code: = or LOW:LENGTHS, LOW from 0 to 4294967295");
    }
    const std::string_view lengths = table.substr(colon + 1);
    // LOW 4294967000 may have 296 lengths, ending at 4294967295, but not 297. An empty list is
    // refused here when LOW is 0, because the sum wraps, and otherwise by the count of entries
    // below.
    if (lengths.size() > MAX_CODE_SYMBOLS || low + lengths.size() - 1 > 0xFFFFFFFFu) {
      return bad("a code reaching past the largest tick difference or its 4096 differences");
    }
    std::array<std::uint8_t, MAX_CODE_SYMBOLS> values{};
    std::uint64_t kraft = 0;  // the sum of 2^(MAX_CODE_LENGTH - length)
    std::size_t entries = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      const int length = digitValue(lengths[i]);
      if (length < 0 || length > static_cast<int>(MAX_CODE_LENGTH)) {
        return bad("a code length that is not a digit from A (none) to e (30 bits)");
      }
      values[i] = static_cast<std::uint8_t>(length);
      if (length == 0) continue;
      kraft += std::uint64_t{1} << (MAX_CODE_LENGTH - static_cast<std::uint32_t>(length));
      ++entries;
    }
    // A word of length L takes up 2^(30 - L) of the 2^30 patterns. Lengths 1, 2, 2 give 2^29 +
    // 2^28 + 2^28 = 2^30, a complete code. A smaller sum leaves bit patterns with no meaning, a
    // larger one cannot be a prefix code.
    if (entries < 2 || kraft != std::uint64_t{1} << MAX_CODE_LENGTH) {
      return bad("code lengths that do not make a complete prefix code");
    }
    const auto low32 = static_cast<std::uint32_t>(low);
    canonicalCode(low32, values.data(), lengths.size(), lastCode_);
    index = static_cast<std::uint32_t>(out_.codes.size());
    // Stores where this code's lengths begin in the shared codeLengths list, so it must run before
    // the insert below makes that list longer.
    out_.codes.push_back({low32, static_cast<std::uint32_t>(out_.codeLengths.size()),
                          static_cast<std::uint32_t>(lengths.size())});
    out_.codeLengths.insert(out_.codeLengths.end(), values.begin(),
                            values.begin() + static_cast<std::ptrdiff_t>(lengths.size()));
    return true;
  }

  // Exactly the digits the record's words fill, the bits after the last one 0.
  bool codedDigits(Words& words, std::uint64_t count, Record& record) {
    const PrefixCode& code = lastCode_;  // the line's own code, or the one `=` takes again
    std::uint32_t longest = MAX_CODE_LENGTH;
    while (code.counts[longest] == 0) --longest;
    std::uint64_t written = 0;
    // How many digits are needed is not known until the words are decoded, so this is an upper
    // bound that takes each word as the longest one. The decoding below finds the exact end.
    if (!digitWord(words, (count * longest + 5) / 6, record, written)) return false;
    record.cursor = record.data * 6;  // at most 6 x MAX_DIGITS
    const std::size_t bits = written * 6;
    std::size_t at = record.cursor;
    std::uint32_t value = 0;
    // The values are thrown away; the loop proves that `count` whole words are there and leaves
    // `at` just after the last one.
    for (std::uint64_t i = 0; i < count; ++i) {
      if (!out_.decode(code, at, record.cursor + bits, value)) {
        return bad("the digits end before the count of passes");
      }
    }
    // Fewer than six bits may remain, or the last digit would be unused. Words of 13 bits in all
    // take 3 digits and leave 5 bits; a fourth digit would leave 11 and is refused.
    if (record.cursor + bits - at >= 6) return bad("the digits do not match the count of passes");
    for (; at < record.cursor + bits; ++at) {
      if (out_.bit(at) != 0) return bad("bits set past the last pass");
    }
    return true;
  }

  static bool decimal(std::string_view text, std::uint64_t& out) {
    if (text.empty() || text.size() > 10) return false;
    for (const char c : text) {
      if (c < '0' || c > '9') return false;
    }
    return std::from_chars(text.data(), text.data() + text.size(), out).ec == std::errc();
  }

  bool escapedDeltas(Words& words, std::uint64_t count, Record& record) {
    // cursor is where this record's escaped differences begin in out_.deltas, in pass order. With
    // width 3, the values 2, 7, 5, 7 call for two more numbers on the line.
    record.cursor = static_cast<std::uint32_t>(out_.deltas.size());
    const std::uint32_t all = (1u << record.width) - 1;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (out_.packed(record, i) != all) continue;
      std::uint64_t delta = 0;
      if (!words.number(delta, 0xFFFFFFFFu)) {
        return bad("an escaped tick difference is missing or not from 0 to 4294967295");
      }
      out_.deltas.push_back(static_cast<std::uint32_t>(delta));
    }
    return true;
  }

  bool passLine(Words& words, Record& record) {
    if (words.atEnd()) return true;  // a pass with nothing in it
    std::string_view word;
    if (!words.word(word)) return bad("expected p [MESSAGE] [: D ...], one space between words");
    platform::Message message;
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    if (word != ":") {
      ++out_.messages;
      if (word == "tap") {
        if (!words.number(a, 0xFFFF) || !words.number(b, 0xFFFF)) {
          return bad("expected tap X Y, each from 0 to 65535");
        }
        message = {
            platform::MessageKind::StylusDown, 0,
            platform::packPosition(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b))};
      } else if (word == "close") {
        message = {platform::MessageKind::Close, 0, 0};
      } else if (word == "destroy") {
        message = {platform::MessageKind::Destroy, 0, 0};
      } else if (word == "quit") {
        if (!words.number(a, 0xFFFFFFFFu)) return bad("expected quit CODE");
        message = {platform::MessageKind::Quit, static_cast<std::uint32_t>(a), 0};
      } else if (word == "other") {
        if (!words.number(a, 0xFFFFFFFFu) || !words.number(b, 0xFFFFFFFFu)) {
          return bad("expected other WPARAM LPARAM");
        }
        message = {platform::MessageKind::Other, static_cast<std::uint32_t>(a),
                   static_cast<std::uint32_t>(b)};
      } else {
        return bad("not a message: tap, close, destroy, quit or other");
      }
      // Stored as the kind plus one, so that a kind numbered 0 is not kept as 0. The message's two
      // parameters travel in delta and cursor, which a Pass record does not need for its ticks.
      record.taken = static_cast<std::uint8_t>(static_cast<std::uint8_t>(message.kind) + 1);
      record.delta = message.wParam;
      record.cursor = message.lParam;
      if (words.atEnd()) return true;
      if (!words.word(word) || word != ":") return bad("expected : before the pass's ticks");
    }
    // The ticks lie together in out_.deltas from here on, record.count of them. A message with no
    // colon after it returns above and has no ticks.
    record.data = static_cast<std::uint32_t>(out_.deltas.size());
    while (!words.atEnd()) {
      std::uint64_t delta = 0;
      if (!words.number(delta, 0xFFFFFFFFu)) {
        return bad("the tick difference is not a number from 0 to 4294967295");
      }
      out_.deltas.push_back(static_cast<std::uint32_t>(delta));
      ++record.count;
    }
    if (record.count == 0) return bad("no ticks after the :");
    out_.ticks += record.count;
    return true;
  }

  bool endLine(std::string_view line) {
    if (tapsWaiting_ > 0) return bad(TAPS_PLACE);
    Words words(line);
    std::string_view word;
    Ending& end = out_.ending;
    std::uint64_t text = 0;
    words.word(word);
    if (!words.word(word) || (word != "finished" && word != "unfinished")) {
      return bad("expected end finished or end unfinished");
    }
    end.finished = word == "finished";
    // Takes one word per call, so the calls below must stay in the order the line is written, and
    // the first mismatch ends the chain.
    auto keyword = [&](const char* name) { return words.word(word) && word == name; };
    if (!keyword("passes") || !words.number(end.passes, MAX_PASSES) || !keyword("dump") ||
        !words.hex(end.dumpDigest) || !keyword("profile") ||
        !words.text(end.hasProfile, end.profile) || !keyword("frame")) {
      return bad("expected end ... passes N dump STATE profile TEXT frame DIGEST text DIGEST");
    }
    if (words.atEnd()) return bad("the end line was cut short");
    end.hasFrame = true;
    {
      // Looks ahead on a copy: if the word is not none, `words` has not moved and hex() reads that
      // same word as the digest.
      Words probe = words;
      std::string_view none;
      if (probe.word(none) && none == "none") {
        end.hasFrame = false;
        words = probe;
      } else if (!words.hex(end.frameDigest)) {
        return bad("the frame digest is not 16 hex digits");
      }
    }
    if (!keyword("text") || !words.hex(text) || !words.atEnd()) {
      return bad("expected the text digest last on the end line");
    }
    if (text != digestBefore_) {
      return fail(lastCheckLine_ + 1,
                  "this line or one before line " + std::to_string(lineNumber_) +
                      " was changed after the recording: the text digest does not match");
    }
    // Comes after the digest test, so a changed record line is reported as a change and not as a
    // wrong count.
    if (end.passes != passes_) {
      return bad(("the end line counts " + std::to_string(end.passes) + " passes, the records " +
                  std::to_string(passes_))
                     .c_str());
    }
    return true;
  }

  // nextLine() left position_ just behind the newline of the end line, so it equals the size when
  // nothing follows, not even an empty line.
  bool nothingAfter() {
    if (position_ != text_.size()) return fail(lineNumber_ + 1, "more after the end line");
    return true;
  }

  std::string_view text_;
  Replay& out_;
  ReplayError& error_;
  std::size_t position_ = 0;
  // Start of the line last returned, which the next call to nextLine() folds into the digest.
  std::size_t lineStart_ = 0;
  std::size_t lineNumber_ = 0;
  std::size_t lastCheckLine_ = 0;
  std::uint64_t version_ = FORMAT_VERSION;
  std::size_t tapsWaiting_ = 0;  // t lines read, for the next line's passes
  std::uint64_t digestBefore_ = FNV_OFFSET;
  std::uint64_t passes_ = 0;
  std::uint64_t checkedPasses_ = 0;  // the passes before the last check
  PrefixCode lastCode_;              // the tables of the last code read
};

}  // namespace

// `pixels` must hold a full screen. The low byte goes first whatever the machine's own byte order,
// so 0x1234 is digested as 0x34, 0x12 everywhere.
std::uint64_t frameDigest(const std::uint16_t* pixels) {
  std::uint64_t hash = FNV_OFFSET;
  for (int i = 0; i < res::SCREEN_WIDTH * res::SCREEN_HEIGHT; ++i) {
    const char bytes[2] = {static_cast<char>(pixels[i] & 0xFF), static_cast<char>(pixels[i] >> 8)};
    hash = fnv1a(std::string_view(bytes, 2), hash);
  }
  return hash;
}

// Builds the decoding tables afresh from the stored lengths, as a Replay keeps just those. `index`
// is not checked here and must come from a Coded record of this Replay.
PrefixCode Replay::code(std::uint32_t index) const {
  const StoredCode& stored = codes[index];
  std::array<std::uint8_t, MAX_CODE_SYMBOLS> lengths{};
  std::copy_n(codeLengths.begin() + stored.at, stored.size, lengths.begin());
  PrefixCode code;
  canonicalCode(stored.low, lengths.data(), stored.size, code);
  return code;
}

// `error` is written on failure alone and not cleared first; loadReplay() clears it before
// calling.
bool parseReplay(std::string_view text, Replay& out, ReplayError& error) {
  return Reader(text, out, error).read();
}

// Unreadable means the file could not be opened or read or is not a regular one; Damaged means it
// is too large or its text did not parse.
LoadResult loadReplay(const std::string& path, Replay& out, ReplayError& error) {
  error = ReplayError{};
  auto unreadable = [&](const std::string& why) {
    error.message = "cannot read the replay: " + why;
    return LoadResult::Unreadable;
  };
  auto tooLarge = [&]() {
    error.line = 1;
    error.message = "larger than " + std::to_string(MAX_FILE_BYTES >> 20) +
                    " MiB: no play makes a replay this large";
    return LoadResult::Damaged;
  };
  // Non-blocking, so a fifo opens at once and is refused below instead of
  // waiting for a writer that never comes.
  platform::ReadingFile file;
  std::string why;
  if (!file.open(path, why)) return unreadable(why);
  if (file.kind() != platform::FileKind::Regular) {
    const platform::FileKind kind = file.kind();
    return unreadable(kind == platform::FileKind::Folder   ? "it is a folder"
                      : kind == platform::FileKind::Pipe   ? "it is a pipe, not a regular file"
                      : kind == platform::FileKind::Device ? "it is a device, not a regular file"
                                                           : "it is not a regular file");
  }
  if (file.size() > MAX_FILE_BYTES) return tooLarge();
  // Room for the file as it was, and for one byte past the limit should it
  // grow while we read; never the doubling of a string grown piece by piece.
  std::string text;
  // The spare byte lets a file of unchanged size finish without growing the buffer: once it is in,
  // one more byte is asked for and the read returns 0.
  text.resize(static_cast<std::size_t>(file.size()) + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == text.size()) {
      // A full buffer means the file grew. At one byte past the limit it is given up; until then
      // the buffer grows by 64 KiB at a time, held to that same size.
      if (text.size() > MAX_FILE_BYTES) return tooLarge();
      text.resize(std::min(text.size() + (std::size_t{1} << 16), MAX_FILE_BYTES + 1));
    }
    const std::int64_t n = file.read(text.data() + filled, text.size() - filled, why);
    if (n < 0) return unreadable(why);
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  file.close();
  // Without this cut the unused zero bytes would count as text after the end line, and a good
  // replay would be refused.
  text.resize(filled);
  return parseReplay(text, out, error) ? LoadResult::Loaded : LoadResult::Damaged;
}

// Writes what Words::text() reads back. A newline comes out as an escape, so the quoted text stays
// on one line, and the result is printable ASCII.
void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    // char may be signed, and a byte from 0x80 up would then be negative in the comparisons and as
    // an index into HEX.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte >= 0x7F) {
      // A carriage return, 0x0D, becomes `\x0d`. The reader also knows `\r` and `\t`, but they are
      // not written here.
      out += "\\x";
      out += HEX[byte >> 4];
      out += HEX[byte & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

// Leading zeros are kept, because Words::hex() accepts exactly 16 digits.
void appendHex(std::string& out, std::uint64_t value) {
  for (int shift = 60; shift >= 0; shift -= 4) out += HEX[(value >> shift) & 0xF];
}

// Spells a message the way passLine() reads it, without the `p` before it. Parameters that a kind
// does not write, such as the wParam of a tap, come back as 0.
void appendMessage(std::string& out, const platform::Message& message) {
  switch (message.kind) {
    case platform::MessageKind::StylusDown:
      out += "tap ";
      // X is the low half of lParam and Y the high half: 0x00200010 is written as `tap 16 32`.
      out += std::to_string(message.lParam & 0xFFFFu);
      out += ' ';
      out += std::to_string(message.lParam >> 16);
      return;
    case platform::MessageKind::Close:
      out += "close";
      return;
    case platform::MessageKind::Destroy:
      out += "destroy";
      return;
    case platform::MessageKind::Quit:
      out += "quit ";
      out += std::to_string(message.wParam);
      return;
    case platform::MessageKind::Other:
      out += "other ";
      out += std::to_string(message.wParam);
      out += ' ';
      out += std::to_string(message.lParam);
      return;
  }
}

}  // namespace korvanix::replay
