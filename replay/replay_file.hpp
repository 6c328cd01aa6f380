// A replay: everything the platform handed the game during one run (the
// starting profile, every tick count read, every message taken, each in its
// pass) and what the run ended with, as the line-based text described in
// docs/replay-format.md. Reading and writing the text only; no files here.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace korvanix::replay {

inline constexpr std::string_view FORMAT_NAME = "korvanix-replay";
// The version we write; versions 1 (no `h` or `t` lines), 2 (no chained
// digests, no busy waits' readings) and 3 (no art or play lines) are still
// read.
inline constexpr int FORMAT_VERSION = 4;
inline constexpr int OLDEST_VERSION = 1;
// No play makes a file this large (an hour takes well under 100 KB); a
// larger one is refused before it is read.
inline constexpr std::size_t MAX_FILE_BYTES = std::size_t{64} << 20;
// About 45 hours at 60 passes a second (a recorded hour is 222 605 passes): a
// longer run is a damaged or forged file, and replaying it would hold the
// machine for minutes.
inline constexpr std::uint64_t MAX_PASSES = 10'000'000;

// Every version wrote a check at least this often (version 1 every 1000
// passes, since then every 2000), from the start and to the end: a file
// with more passes than this between two is no recording, and the work a
// replay does is bounded by the file's size.
inline constexpr std::uint64_t MOST_PASSES_UNCHECKED = 2000;

// The packed digits of all lines together may not pass this: six bits for
// each of the most passes a replay may have.
inline constexpr std::size_t MAX_DIGITS = MAX_PASSES;
// The most differences one prefix code may hold.
inline constexpr std::size_t MAX_CODE_SYMBOLS = 4096;
// The longest code word of an `h` line's prefix code, in bits.
inline constexpr std::uint32_t MAX_CODE_LENGTH = 30;

// The digits of a packed record, 0 to 63.
inline constexpr std::string_view PACKED_DIGITS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// FNV-1a, 64 bits: small, well known, and the same everywhere.
inline constexpr std::uint64_t FNV_OFFSET = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = FNV_OFFSET) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}
// A 240 x 320 frame, each RGB565 pixel taken low byte first.
std::uint64_t frameDigest(const std::uint16_t* pixels);

enum class RecordKind : std::uint8_t {
  Idle,    // n N: passes that take no message and read no tick
  Even,    // r D N: passes that read one tick each, D ms after the one before
  Packed,  // b D W N DIGITS: the same, D + a W-bit number ms after, packed;
           // e D W N DIGITS X...: the same, the all-ones number standing for the next X
  Coded,   // h N CODE DIGITS: the same, each difference a word of a prefix code
           // (t K X Y before an r, b, e or h line: its K-th pass takes a tap)
  Pass,    // p [MESSAGE] [: D...]: one pass with its message and its ticks
  Check,   // check P STATE [CHAIN] TEXT: the state as pass P begins, the
           // states of the passes since the last check (version 3), the text so far
};

// Kept small, and consecutive passes that read alike folded into one record
// (idle passes, one-tick passes of the same difference), so a file of short
// lines costs a few times its size, never ninety bytes a line.
struct Record {
  RecordKind kind = RecordKind::Idle;
  std::uint8_t width = 0;  // Packed: bits a pass, 1 to 6
  bool escaped = false;    // Packed: the all-ones number takes the next of its differences
  std::uint8_t taken = 0;  // Pass: 0 for no message, else 1 + its MessageKind
  // Idle, Even, Packed, Coded: passes; Pass: ticks; Check: its pass.
  // (Check, version 3: `data` is the index of its chained digest in chains.)
  std::uint32_t count = 0;
  // Even, Packed: the difference; Pass: the message's wParam; Check: the
  // state digest's low half.
  std::uint32_t delta = 0;
  // Packed: where its digits start; Pass: where its ticks start in deltas;
  // Coded: which of the replay's codes.
  std::uint32_t data = 0;
  // Where reading its passes starts: escaped Packed, the first of its
  // differences in deltas; Coded, the first bit of its digits. Pass: the
  // message's lParam; Check: the state digest's high half.
  std::uint32_t cursor = 0;

  bool hasMessage() const { return taken != 0; }
  platform::Message message() const {
    return {static_cast<platform::MessageKind>(taken - 1), delta, cursor};
  }
  std::uint64_t stateDigest() const { return std::uint64_t{cursor} << 32 | delta; }
};
static_assert(sizeof(Record) == 20, "a record stays five words");

struct Ending {
  bool finished = false;  // false: the run was stopped from outside (a signal, a page's save)
  std::uint64_t passes = 0;
  std::uint64_t dumpDigest = 0;
  bool hasProfile = false;
  std::string profile;
  bool hasFrame = false;
  std::uint64_t frameDigest = 0;
};

// A canonical prefix code: `symbols` in code order (shorter words first,
// then smaller differences), `counts[L]` the words of L bits.
struct PrefixCode {
  std::array<std::uint32_t, MAX_CODE_LENGTH + 1> counts{};
  std::vector<std::uint32_t> symbols;
};

// A tap taken in a pass of a run of one-tick passes (a `t` line).
struct RunMessage {
  std::uint32_t pass = 0;
  std::uint32_t position = 0;  // as platform::packPosition packs it

  platform::Message message() const { return {platform::MessageKind::StylusDown, 0, position}; }
};

// A code as its line wrote it: the lengths' digit values sit in the
// replay's codeLengths from `at`; the tables are built when it is used.
struct StoredCode {
  std::uint32_t low = 0;
  std::uint32_t at = 0;
  std::uint32_t size = 0;
};

// Which play a recording is of: one play keeps its id across the closes
// and resumes it takes, and when it began (seconds since 1970, UTC).
struct PlayIdentity {
  std::uint64_t id = 0;  // 0: the file names no play
  std::uint64_t startedSeconds = 0;
  bool named() const { return id != 0; }
};

struct Replay {
  int version = FORMAT_VERSION;
  // The art its frames were drawn with (res/art.hpp); 0 when the file
  // names none (before version 4).
  std::uint32_t art = 0;
  PlayIdentity play;
  bool hasProfile = false;  // false: the run started with no profile file
  std::string profile;
  // Deques, not vectors: they grow without ever holding two copies at once.
  std::deque<Record> records;
  std::deque<std::uint32_t> deltas;  // the ticks of Pass records, escaped differences
  // Packed and Coded bits, six to an entry, first in the high bit.
  std::vector<std::uint8_t> digits;
  std::deque<StoredCode> codes;          // Coded records' codes, in the order of their lines
  std::deque<std::uint8_t> codeLengths;  // their lengths, one entry a difference
  std::deque<RunMessage> runMessages;    // the t lines' taps, by pass
  std::deque<std::uint64_t> chains;      // the checks' chained digests (version 3)
  Ending ending;
  std::uint64_t ticks = 0;
  std::uint64_t messages = 0;

  // What the index-th pass of a Packed record adds to its difference.
  std::uint32_t packed(const Record& record, std::uint32_t index) const {
    std::uint32_t value = 0;
    const std::size_t first = std::size_t{index} * record.width;
    for (std::size_t bit = first; bit < first + record.width; ++bit) {
      value = value << 1 | ((digits[record.data + bit / 6] >> (5 - bit % 6)) & 1u);
    }
    return value;
  }
  std::uint32_t bit(std::size_t at) const { return (digits[at / 6] >> (5 - at % 6)) & 1u; }
  // The difference the word of `code` at bit `at` stands for, in `value`;
  // moves `at` past it. False when the bits run out at `end` first.
  bool decode(const PrefixCode& code, std::size_t& at, std::size_t end,
              std::uint32_t& value) const {
    std::uint32_t word = 0;
    std::uint32_t first = 0;
    std::uint32_t index = 0;
    for (std::uint32_t length = 1; length <= MAX_CODE_LENGTH && at < end; ++length) {
      word |= bit(at++);
      const std::uint32_t count = code.counts[length];
      if (word - first < count) {
        value = code.symbols[index + (word - first)];
        return true;
      }
      index += count;
      first = (first + count) << 1;
      word <<= 1;
    }
    return false;
  }
  // The tables of the index-th code; the reader has made sure it is complete.
  PrefixCode code(std::uint32_t index) const;
};

struct ReplayError {
  std::size_t line = 0;
  std::string message;
};

// Reads and checks the whole text; false with the first fault and its line.
bool parseReplay(std::string_view text, Replay& out, ReplayError& error);

enum class LoadResult : std::uint8_t { Loaded, Unreadable, Damaged };
// Reads the file at `path` (refusing one larger than MAX_FILE_BYTES unread)
// and parses it. Unreadable: line 0 and the reason; Damaged: the line.
LoadResult loadReplay(const std::string& path, Replay& out, ReplayError& error);

// Text pieces the writer and the reader share.
void appendQuoted(std::string& out, std::string_view text);
void appendHex(std::string& out, std::uint64_t value);
void appendMessage(std::string& out, const platform::Message& message);

}  // namespace korvanix::replay
