#include "replay/recorder.hpp"

#include <algorithm>
#include <charconv>

#include "app/app.hpp"
#include "app/pass_digest.hpp"
#include "app/state_dump.hpp"
#include "platform/profile_file.hpp"
#include "replay/replay_file.hpp"
#include "res/art.hpp"

namespace korvanix::replay {

namespace {

// Room for hours of play, so the text grows only in a very long run.
constexpr std::size_t RESERVED_BYTES = std::size_t{256} << 10;

void appendProfile(std::string& out, const std::string& path) {
  std::string text;
  if (platform::readProfileText(path, text)) {
    appendQuoted(out, text);
  } else {
    out += "none";
  }
}

void appendDecimal(std::string& out, std::uint64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

std::size_t decimalLength(std::uint64_t value) {
  std::size_t length = 1;
  for (; value >= 10; value /= 10) ++length;
  return length;
}

// Bits into packed digits, six to a digit, the first bit highest; a digit
// written five times or more in a row goes out as D(K).
class DigitWriter {
 public:
  explicit DigitWriter(std::string& out) : out_(out) {}

  void bits(std::uint32_t value, std::uint32_t width) {
    for (std::uint32_t bit = width; bit-- > 0;) {
      digit_ = digit_ << 1 | ((value >> bit) & 1u);
      if (++filled_ == 6) {
        put(digit_);
        digit_ = 0;
        filled_ = 0;
      }
    }
  }

  // The last digit, its unused bits 0.
  void finish() {
    if (filled_ > 0) put(digit_ << (6 - filled_));
    flushRepeat();
  }

 private:
  void put(unsigned digit) {
    const char c = PACKED_DIGITS[digit];
    if (times_ > 0 && c != repeated_) flushRepeat();
    repeated_ = c;
    ++times_;
  }

  void flushRepeat() {
    if (times_ >= 5) {
      out_ += repeated_;
      out_ += '(';
      appendDecimal(out_, times_);
      out_ += ')';
    } else {
      out_.append(times_, repeated_);
    }
    times_ = 0;
  }

  std::string& out_;
  unsigned digit_ = 0;
  unsigned filled_ = 0;
  char repeated_ = 0;
  std::size_t times_ = 0;
};

}  // namespace

std::size_t PrefixWords::find(std::uint32_t value) const {
  const auto begin = values.begin();
  const auto end = begin + static_cast<std::ptrdiff_t>(size);
  const auto at = std::lower_bound(begin, end, value);
  return at != end && *at == value ? static_cast<std::size_t>(at - begin) : size;
}

RecordingPlatform::RecordingPlatform(platform::Platform& machine, PlayIdentity play)
    : machine_(machine), play_(play), textDigest_(FNV_OFFSET) {
  for (PrefixWords* code : {&blockCode_, &lastCode_}) {
    code->values.resize(CHECK_EVERY);
    code->lengths.resize(CHECK_EVERY);
    code->words.resize(CHECK_EVERY);
  }
  scratch_.resize(5 * CHECK_EVERY);
  taps_.resize(CHECK_EVERY);
  text_.reserve(RESERVED_BYTES);
  text_ += FORMAT_NAME;
  text_ += ' ';
  appendNumber(FORMAT_VERSION);
  text_ += "\nart ";
  appendNumber(res::ART_VERSION);
  if (play.named()) {
    text_ += "\nplay ";
    appendHex(text_, play.id);
    text_ += ' ';
    appendNumber(play.startedSeconds);
  }
  text_ += "\nprofile ";
  appendProfile(text_, machine_.defaultProfilePath());
  text_ += '\n';
}

void RecordingPlatform::appendNumber(std::uint64_t value) {
  appendDecimal(text_, value);
}

// Start-up reads nothing from the platform; were it to, it would count with
// the first pass, as the replay counts it.
void RecordingPlatform::enterPass() {
  const std::uint64_t pass = std::max<std::uint64_t>(app::app.passes, 1);
  if (pass == pass_) return;
  if (pass_ > 0) closePass();
  while (pass_ + 1 < pass) {  // passes that asked for nothing at all
    ++pass_;
    ++idlePasses_;
    clock_.idlePasses(1);
  }
  pass_ = pass;
  hasMessage_ = false;
  passTicks_ = 0;
  if (pass > 1) chain_ = app::passDigest(chain_, lastTick_, soundPlaying_);
  if (pass > 1 && (pass - 1) % CHECK_EVERY == 0) writeCheck();
}

void RecordingPlatform::closePass() {
  clock_.pass(passTicks_, firstTick_, lastTick_);
  if (passTicks_ >= 2) {  // its line is open, with the ticks written so far
    text_ += '\n';
    return;
  }
  if (!hasMessage_) {
    if (passTicks_ == 0) {
      flushEven();
      ++idlePasses_;
    } else {
      flushIdle();
      if (evenCount_ == evenDeltas_.size()) flushEven();
      evenDeltas_[evenCount_++] = firstDelta_;
    }
    return;
  }
  // A tap in a pass that read one tick stays in the run of such passes,
  // with a t line before it.
  if (passTicks_ == 1 && message_.kind == platform::MessageKind::StylusDown) {
    flushIdle();
    if (evenCount_ == evenDeltas_.size()) flushEven();
    taps_[tapCount_++] = {evenCount_, message_};
    evenDeltas_[evenCount_++] = firstDelta_;
    return;
  }
  flushIdle();
  flushEven();
  text_ += "p ";
  appendMessage(text_, message_);
  if (passTicks_ == 1) {
    text_ += " : ";
    appendNumber(firstDelta_);
  }
  text_ += '\n';
}

std::uint32_t RecordingPlatform::tickMs() {
  const std::uint32_t tick = machine_.tickMs();
  noteTick(tick);
  return tick;
}

void RecordingPlatform::noteTick(std::uint32_t tick) {
  enterPass();
  const std::uint32_t delta = tick - lastTick_;
  lastTick_ = tick;
  if (++passTicks_ == 1) {
    firstDelta_ = delta;
    firstTick_ = tick;
    return;
  }
  if (passTicks_ == 2) {  // more than one tick: the pass gets a line of its own
    flushIdle();
    flushEven();
    text_ += "p ";
    if (hasMessage_) {
      appendMessage(text_, message_);
      text_ += ' ';
    }
    text_ += ": ";
    appendNumber(firstDelta_);
  }
  text_ += ' ';
  appendNumber(delta);
}

bool RecordingPlatform::pollMessage(platform::Message& out) {
  enterPass();
  if (!machine_.pollMessage(out)) return false;
  hasMessage_ = true;
  message_ = out;
  return true;
}

void RecordingPlatform::flushIdle() {
  if (idlePasses_ == 0) return;
  text_ += "n ";
  appendNumber(idlePasses_);
  text_ += '\n';
  idlePasses_ = 0;
}

// t K X Y for each waiting tap in passes start to end, K counted from start.
void RecordingPlatform::writeTaps(std::size_t start, std::size_t end) {
  for (std::size_t i = 0; i < tapCount_; ++i) {
    const WaitingTap& tap = taps_[i];
    if (tap.index < start || tap.index >= end) continue;
    text_ += "t ";
    appendNumber(tap.index - start);
    text_ += ' ';
    appendNumber(tap.message.lParam & 0xFFFFu);
    text_ += ' ';
    appendNumber(tap.message.lParam >> 16);
    text_ += '\n';
  }
}

void RecordingPlatform::appendPacked(std::size_t start, std::size_t end, std::uint32_t low,
                                     std::uint32_t width, bool escaped) {
  writeTaps(start, end);
  const std::uint32_t* d = evenDeltas_.data();
  const std::uint32_t all = (1u << width) - 1;
  auto value = [&](std::size_t i) {
    return escaped && (d[i] < low || d[i] - low >= all) ? all : d[i] - low;
  };
  text_ += escaped ? "e " : "b ";
  appendNumber(low);
  text_ += ' ';
  appendNumber(width);
  text_ += ' ';
  appendNumber(end - start);
  text_ += ' ';
  DigitWriter digits(text_);
  for (std::size_t i = start; i < end; ++i) digits.bits(value(i), width);
  digits.finish();
  for (std::size_t i = start; escaped && i < end; ++i) {
    if (value(i) != all) continue;
    text_ += ' ';
    appendNumber(d[i]);
  }
  text_ += '\n';
}

// Stretches whose differences lie close together, each as runs of equal
// differences or packed a few bits a pass, whichever is shorter; returns the
// characters it takes, and writes them only when asked.
std::size_t RecordingPlatform::packStretches(bool write) {
  const std::uint32_t* d = evenDeltas_.data();
  std::size_t characters = 0;
  std::size_t start = 0;
  while (start < evenCount_) {
    // The width that packs the most passes per character from here.
    std::size_t end = start + 1;
    std::uint32_t width = 0;
    std::uint32_t low = d[start];
    double best = 0;
    for (std::uint32_t w = 1; w <= 6; ++w) {
      std::uint32_t lo = d[start];
      std::uint32_t hi = lo;
      std::size_t e = start + 1;
      for (; e < evenCount_; ++e) {
        const std::uint32_t newLo = std::min(lo, d[e]);
        const std::uint32_t newHi = std::max(hi, d[e]);
        if (newHi - newLo >= (1u << w) || newLo > 0xFFFFFFFFu - ((1u << w) - 1)) break;
        lo = newLo;
        hi = newHi;
      }
      const double perCharacter =
          static_cast<double>(e - start) / static_cast<double>(16 + ((e - start) * w + 5) / 6);
      if (perCharacter > best) {
        best = perCharacter;
        end = e;
        width = w;
        low = lo;
      }
    }
    std::size_t runs = 1;
    for (std::size_t i = start + 1; i < end; ++i) runs += d[i] != d[i - 1] ? 1 : 0;
    const std::size_t packed = 16 + ((end - start) * width + 5) / 6;
    if (runs * 9 <= packed) {
      characters += runs * 9;
      for (std::size_t i = start; write && i < end;) {
        std::size_t j = i + 1;
        while (j < end && d[j] == d[i]) ++j;
        writeTaps(i, j);
        text_ += "r ";
        appendNumber(d[i]);
        text_ += ' ';
        appendNumber(j - i);
        text_ += '\n';
        i = j;
      }
    } else {
      characters += packed;
      if (write) appendPacked(start, end, low, width, false);
    }
    start = end;
  }
  return characters;
}

// A Huffman code for the waiting passes' differences, in blockCode_; no
// code when they are all one difference (an r line says that best).
void RecordingPlatform::buildBlockCode() {
  static_assert(CHECK_EVERY < 2584, "a longer block could need words of more than 16 bits");
  const std::size_t n = evenCount_;
  std::uint32_t* sorted = scratch_.data();  // then each distinct difference's count
  std::copy(evenDeltas_.begin(), evenDeltas_.begin() + static_cast<std::ptrdiff_t>(n), sorted);
  std::sort(sorted, sorted + n);
  PrefixWords& code = blockCode_;
  code.size = 0;
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    while (j < n && sorted[j] == sorted[i]) ++j;
    code.values[code.size] = sorted[i];
    code.lengths[code.size] = static_cast<std::uint32_t>(j - i);  // the count, for now
    ++code.size;
    i = j;
  }
  const std::size_t k = code.size;
  if (k < 2) {
    code.size = 0;
    return;
  }
  // The leaves in order of their counts, then the tree made by joining the
  // two lightest nodes again and again: leaves and joined nodes each come in
  // order of weight, so two queues do it without a heap.
  std::uint32_t* order = scratch_.data();           // k leaves
  std::uint32_t* weight = scratch_.data() + k;      // 2k - 1 nodes
  std::uint32_t* parent = scratch_.data() + 3 * k;  // 2k - 1 nodes
  for (std::size_t i = 0; i < k; ++i) order[i] = static_cast<std::uint32_t>(i);
  std::sort(order, order + k, [&](std::uint32_t a, std::uint32_t b) {
    return code.lengths[a] != code.lengths[b] ? code.lengths[a] < code.lengths[b] : a < b;
  });
  for (std::size_t i = 0; i < k; ++i) weight[i] = code.lengths[order[i]];
  std::size_t leaf = 0;
  std::size_t joined = k;
  for (std::size_t node = k; node < 2 * k - 1; ++node) {
    std::uint32_t sum = 0;
    for (int child = 0; child < 2; ++child) {
      const bool takeLeaf = leaf < k && (joined == node || weight[leaf] <= weight[joined]);
      const std::size_t taken = takeLeaf ? leaf++ : joined++;
      parent[taken] = static_cast<std::uint32_t>(node);
      sum += weight[taken];
    }
    weight[node] = sum;
  }
  // Depths from the root down: a node's parent always comes after it.
  std::uint32_t* depth = weight;
  depth[2 * k - 2] = 0;
  for (std::size_t node = 2 * k - 2; node-- > 0;) depth[node] = depth[parent[node]] + 1;
  for (std::size_t i = 0; i < k; ++i) code.lengths[order[i]] = depth[i];
  // Canonical words: shorter first, then the smaller difference.
  for (std::size_t i = 0; i < k; ++i) order[i] = static_cast<std::uint32_t>(i);
  std::sort(order, order + k, [&](std::uint32_t a, std::uint32_t b) {
    return code.lengths[a] != code.lengths[b] ? code.lengths[a] < code.lengths[b] : a < b;
  });
  std::uint32_t word = 0;
  std::uint32_t length = code.lengths[order[0]];
  for (std::size_t i = 0; i < k; ++i) {
    word <<= code.lengths[order[i]] - length;
    length = code.lengths[order[i]];
    code.words[order[i]] = word++;
  }
}

// What an h line of the waiting passes takes in `code`, its table not
// counted; 0 when the code lacks one of their differences.
std::size_t RecordingPlatform::codedCharacters(const PrefixWords& code) const {
  if (code.size == 0) return 0;
  std::size_t bits = 0;
  for (std::size_t i = 0; i < evenCount_; ++i) {
    const std::size_t at = code.find(evenDeltas_[i]);
    if (at == code.size) return 0;
    bits += code.lengths[at];
  }
  return 5 + decimalLength(evenCount_) + (bits + 5) / 6;
}

// h N CODE DIGITS: the code is the last h line's ("=") or blockCode_, which
// then becomes the last.
void RecordingPlatform::appendCoded(bool sameCode) {
  if (!sameCode) std::swap(lastCode_, blockCode_);
  const PrefixWords& code = lastCode_;
  writeTaps(0, evenCount_);
  text_ += "h ";
  appendNumber(evenCount_);
  if (sameCode) {
    text_ += " =";
  } else {
    // LOW:LENGTHS, a digit for each difference from the least to the most.
    text_ += ' ';
    appendNumber(code.values[0]);
    text_ += ':';
    for (std::size_t i = 0; i < code.size; ++i) {
      if (i > 0) text_.append(code.values[i] - code.values[i - 1] - 1, PACKED_DIGITS[0]);
      text_ += PACKED_DIGITS[code.lengths[i]];
    }
  }
  text_ += ' ';
  DigitWriter digits(text_);
  for (std::size_t i = 0; i < evenCount_; ++i) {
    const std::size_t at = code.find(evenDeltas_[i]);
    digits.bits(code.words[at], code.lengths[at]);
  }
  digits.finish();
  text_ += '\n';
}

// Waiting one-tick passes go out as stretches, or as one packed line whose
// all-ones number stands for a difference written out at its end (a late
// frame, a host's draws), whichever is shorter.
void RecordingPlatform::flushEven() {
  if (evenCount_ == 0) return;
  const std::uint32_t* d = evenDeltas_.data();
  const std::size_t n = evenCount_;
  // The differences common enough to be a line's least one.
  std::array<std::uint32_t, 64> common{};
  std::size_t commonCount = 0;
  for (std::size_t i = 0; i < n && commonCount < common.size(); ++i) {
    if (std::find(common.begin(), common.begin() + commonCount, d[i]) !=
        common.begin() + commonCount) {
      continue;
    }
    if (static_cast<std::size_t>(std::count(d, d + n, d[i])) * 50 >= n) {
      common[commonCount++] = d[i];
    }
  }
  std::size_t best = packStretches(false);
  std::uint32_t bestLow = 0;
  std::uint32_t bestWidth = 0;
  for (std::size_t c = 0; c < commonCount; ++c) {
    const std::uint32_t low = common[c];
    for (std::uint32_t width = 2; width <= 6; ++width) {
      const std::uint32_t all = (1u << width) - 1;
      if (low > 0xFFFFFFFFu - all) break;
      std::size_t characters = 16 + (n * width + 5) / 6;
      for (std::size_t i = 0; i < n && characters < best; ++i) {
        if (d[i] < low || d[i] - low >= all) characters += 1 + decimalLength(d[i]);
      }
      if (characters < best) {
        best = characters;
        bestLow = low;
        bestWidth = width;
      }
    }
  }
  // Or in a prefix code: the last line's again, or one made for them.
  const std::size_t again = codedCharacters(lastCode_);
  buildBlockCode();
  std::size_t fresh = codedCharacters(blockCode_);
  if (fresh > 0) {
    const std::uint32_t low = blockCode_.values[0];
    const std::uint64_t span = blockCode_.values[blockCode_.size - 1] - low + std::uint64_t{1};
    fresh = span > MAX_CODE_SYMBOLS ? 0 : fresh + decimalLength(low) + 1 + span;
  }
  if (again > 0 && again <= best && (fresh == 0 || again <= fresh)) {
    appendCoded(true);
  } else if (fresh > 0 && fresh < best) {
    appendCoded(false);
  } else if (bestWidth == 0) {
    packStretches(true);
  } else {
    appendPacked(0, n, bestLow, bestWidth, true);
  }
  evenCount_ = 0;
  tapCount_ = 0;
}

void RecordingPlatform::writeCheck() {
  flushIdle();
  flushEven();
  // One dump every CHECK_EVERY passes: its allocation is not a pass's.
  const std::string dump = app::stateDump(lastTick_, soundPlaying_);
  textDigest_ = fnv1a(std::string_view(text_).substr(digestedBytes_), textDigest_);
  digestedBytes_ = text_.size();
  text_ += "check ";
  appendNumber(pass_);
  text_ += ' ';
  appendHex(text_, fnv1a(dump));
  text_ += ' ';
  appendHex(text_, chain_);
  chain_ = FNV_OFFSET;
  text_ += ' ';
  appendHex(text_, textDigest_);
  text_ += '\n';
}

const std::string& RecordingPlatform::finish(bool finished) {
  if (pass_ > 0) closePass();
  flushIdle();
  flushEven();
  textDigest_ = fnv1a(std::string_view(text_).substr(digestedBytes_), textDigest_);
  digestedBytes_ = text_.size();
  text_ += finished ? "end finished passes " : "end unfinished passes ";
  appendNumber(pass_);
  text_ += " dump ";
  appendHex(text_, fnv1a(app::stateDump(lastTick_, soundPlaying_)));
  text_ += " profile ";
  appendProfile(text_, app::record().profilePath());
  text_ += " frame ";
  if (lastFrame_ != nullptr) {
    appendHex(text_, frameDigest(lastFrame_));
  } else {
    text_ += "none";
  }
  text_ += " text ";
  appendHex(text_, textDigest_);
  text_ += '\n';
  return text_;
}

std::string RecordingPlatform::snapshot(std::uint64_t* lengthMs) const {
  RecordingPlatform copy(*this);
  // The shut-down a stopped run gets silences it, and the replayer's end
  // state is taken after one.
  copy.soundPlaying_ = false;
  std::string text = copy.finish(false);
  if (lengthMs != nullptr) *lengthMs = copy.lengthMs();
  return text;
}

}  // namespace korvanix::replay
