// The state between two passes as the replays see it: the JSON dump and the
// pass digest of a busy state stay byte for byte what recorded plays hold,
// and every byte of the structs that hold state reaches the dump or the
// digest as the state list says, and comes back with a snapshot.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "app/app.hpp"
#include "app/pass_digest.hpp"
#include "app/snapshot.hpp"
#include "app/state_dump.hpp"
#include "app/state_fields.hpp"
#include "game/game_record.hpp"
#include "platform/tap_latch.hpp"
#include "support/app_fixture.hpp"

namespace korvanix::app {
namespace {

using testing::AppFixture;

// Fills the program's global state with fixed, awkward values and holds its readers to them. The
// fixture boots the program, then makeBusyState writes over app, the tap latch, the record and the
// play state; the golden tests compare stateDump and passDigest with stored results. The coverage
// tests take the state list as leaves, each with an address and a size, then change bytes one by
// one and see whether dump, digest and snapshot react as the list says. Changing a value in
// makeBusyState can therefore shift the stored dump and digests together.
constexpr std::uint64_t FNV_OFFSET = 0xcbf29ce484222325ULL;
// The top bit is set, so the dump shows 4294901765; a reader that took the tick as signed would
// show -65531.
constexpr std::uint32_t TICK = 0xFFFF0005u;

void setText(game::TextLine& line, const std::string& text) {
  ASSERT_LT(text.size(), game::TEXT_LINE_SIZE);
  // The whole line is cleared first, or bytes of an older, longer text would stay behind the new
  // one.
  std::memset(line.text, 0, sizeof line.text);
  std::memcpy(line.text, text.data(), text.size());
}

// Every field away from its default, negative where it can be, texts that
// need escaping, passwords past the stored 64 characters and below zero.
void makeBusyState() {
  app.running = true;
  app.lastTick = 0xFFFFFFF0u;
  app.screenState = SCREEN_PLAYING;
  app.exitCode = 7;
  // Needs more than 32 bits: 3 times 4294967296 plus 12345 is the dump's 12884914233, so a count
  // cut to its low word would show 12345.
  app.passes = (std::uint64_t{3} << 32) + 12345;
  app.lastDtMs = -16;

  platform::tapLatch = {1, 239, -5};

  game::GameRecord& r = record();
  r.savedScore = -42;
  r.savedHacks = 3;
  r.savedMoney = 2147483647;
  r.savedCpuLevel = -2147483647 - 1;
  r.savedPlaySeconds = 86400;
  r.score = 1234;
  r.hacks = 17;
  r.money = -1;
  r.cpuLevel = 4;
  r.homeX = 120;
  r.homeY = 160;
  r.activeHostCount = 4;
  const std::int32_t active[game::SLOT_COUNT] = {1, 0, 1, 0, 0, 1, 0, 0, -1, 1};
  for (int slot = 0; slot < game::SLOT_COUNT; ++slot) {
    game::Host& host = r.hosts[slot];
    r.slotActive[slot] = active[slot];
    // A host's numbers follow from its slot, so a mixed-up slot or field shows in the dump: slot 3
    // gives 13, 197 and 75, type 0, money 3000 and position 75, 249.
    host.octet1 = 10 + slot;
    host.octet2 = 200 - slot;
    host.octet3 = slot * 25;
    host.type = slot % 3;
    host.money = slot == 4 ? -300 : 1000 * slot;
    host.x = 12 + slot * 21;
    host.y = 300 - slot * 17;
    host.traceSeconds = slot == 7 ? -1 : 30 + slot;
    host.hacked = slot % 2;
    // Bytes past the length are left over from an older host.
    for (int at = 0; at < game::PASSWORD_CAPACITY; ++at) {
      host.password[at] = static_cast<char>('a' + (at + slot) % 26);
    }
    host.passwordLength = slot + 3;
  }
  r.hosts[0].passwordLength = 70;
  r.hosts[5].passwordLength = -3;
  r.hosts[9].passwordLength = 64;

  game::PlayState& p = game::play;
  p.commandState = game::COMMAND_CONNECTED;
  p.selectedHost = 5;
  // All ten entries are set though bounceCount is 3: the dump shows only 2, 5, 0, while the digest
  // also takes in the entries behind them.
  const std::int32_t chain[game::SLOT_COUNT] = {2, 5, 0, 9, 9, 8, 7, 6, 5, 4};
  std::memcpy(p.bounceChain, chain, sizeof chain);
  p.bounceCount = 3;
  p.traceActive = 1;
  p.traceRemainingMs = -250;
  p.traceTotalMs = 12000;
  p.clockMs = 987654;
  p.elapsedSeconds = 987;
  p.secondMarkMs = 987000;
  p.secondTick = 1;
  p.sinceSpawnMs = 4321;
  p.spawnIntervalSeconds = 12;
  p.lastDrainSecond = 986;
  p.gameLost = 0;
  p.paused = 0;
  p.helpShown = 1;
  p.crackedChars = 7;
  p.hackStartMs = 980000;
  p.spinnerFrame = 3;
  p.transferBarFrame = 11;
  p.soundOn = 0;
  setText(p.statusLine, "connected");
  setText(p.hintLine, "say \"hi\" \\ now");
  setText(p.consoleLine1, "tab\there \x01 caf\xE9 \x7F");
  setText(p.consoleLine2, std::string(127, 'x'));
  setText(p.consoleLine3, "");
  setText(p.newsLabel, "NEWS:");
  setText(p.newsAddress, "10.20.30");
}

class StateGoldenTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    boot();
    makeBusyState();
  }
};

// One line of JSON, cut into adjacent raw strings that the compiler joins without adding anything;
// the backslashes are the dump's own characters. The passwords are absent, though their lengths
// are shown as stored, 70 and -3 included.
constexpr const char* BUSY_DUMP =
    R"({"tick":4294901765,"running":true,"passes":12884914233,"screenState":1,"soundPlaying":true,)"
    R"("tapPending":1,"tapX":239,"tapY":-5,"savedScore":-42,"savedHacks":3,"savedMoney":2147483647,)"
    R"("savedCpuLevel":-2147483648,"savedPlaySeconds":86400,"score":1234,"hacks":17,"money":-1,)"
    R"("cpuLevel":4,"homeX":120,"homeY":160,"activeHostCount":4,"slotActive":[1,0,1,0,0,1,0,0,-1,1],)"
    R"("hosts":[)"
    R"({"octet1":10,"octet2":200,"octet3":0,"type":0,"passwordLength":70,"money":0,"x":12,"y":300,"traceSeconds":30,"hacked":0},)"
    R"({"octet1":11,"octet2":199,"octet3":25,"type":1,"passwordLength":4,"money":1000,"x":33,"y":283,"traceSeconds":31,"hacked":1},)"
    R"({"octet1":12,"octet2":198,"octet3":50,"type":2,"passwordLength":5,"money":2000,"x":54,"y":266,"traceSeconds":32,"hacked":0},)"
    R"({"octet1":13,"octet2":197,"octet3":75,"type":0,"passwordLength":6,"money":3000,"x":75,"y":249,"traceSeconds":33,"hacked":1},)"
    R"({"octet1":14,"octet2":196,"octet3":100,"type":1,"passwordLength":7,"money":-300,"x":96,"y":232,"traceSeconds":34,"hacked":0},)"
    R"({"octet1":15,"octet2":195,"octet3":125,"type":2,"passwordLength":-3,"money":5000,"x":117,"y":215,"traceSeconds":35,"hacked":1},)"
    R"({"octet1":16,"octet2":194,"octet3":150,"type":0,"passwordLength":9,"money":6000,"x":138,"y":198,"traceSeconds":36,"hacked":0},)"
    R"({"octet1":17,"octet2":193,"octet3":175,"type":1,"passwordLength":10,"money":7000,"x":159,"y":181,"traceSeconds":-1,"hacked":1},)"
    R"({"octet1":18,"octet2":192,"octet3":200,"type":2,"passwordLength":11,"money":8000,"x":180,"y":164,"traceSeconds":38,"hacked":0},)"
    R"({"octet1":19,"octet2":191,"octet3":225,"type":0,"passwordLength":64,"money":9000,"x":201,"y":147,"traceSeconds":39,"hacked":1}],)"
    R"("commandState":2,"selectedHost":5,"bounceChain":[2,5,0],"bounceCount":3,"traceActive":1,)"
    R"("traceRemainingMs":-250,"traceTotalMs":12000,"clockMs":987654,"elapsedSeconds":987,)"
    R"("secondMarkMs":987000,"secondTick":1,"sinceSpawnMs":4321,"spawnIntervalSeconds":12,)"
    R"("lastDrainSecond":986,"gameLost":0,"paused":0,"helpShown":1,"crackedChars":7,)"
    R"("hackStartMs":980000,"spinnerFrame":3,"transferBarFrame":11,"soundOn":0,)"
    R"("statusLine":"connected","hintLine":"say \"hi\" \\ now",)"
    R"("consoleLine1":"tab\u0009here \u0001 caf\u00e9 \u007f",)"
    R"("consoleLine2":"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx)"
    R"(xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",)"
    R"("consoleLine3":"","newsLabel":"NEWS:","newsAddress":"10.20.30"})";

TEST_F(StateGoldenTest, TheDumpOfABusyStateIsTheRecordedOne) {
  EXPECT_EQ(stateDump(TICK, true), BUSY_DUMP);
  const std::string withExtra = stateDump(TICK, true, R"("fps":60,"note":"x")");
  // The extra text goes in as the last fields: the stored dump loses its closing brace, then takes
  // a comma, the extra and a new brace.
  EXPECT_EQ(withExtra,
            std::string(BUSY_DUMP, std::strlen(BUSY_DUMP) - 1) + R"(,"fps":60,"note":"x"})");
}

// The link's count is read as the dump shows it: clamped to the ten entries.
struct LinkCountCase {
  std::int32_t count;
  // Ends with the comma after the count, so that 10 cannot pass for the start of a longer number.
  // The list of entries is clamped, but the count itself is shown as stored: 11 gives ten entries
  // and still reads 11, and -4 gives none.
  const char* shown;
};

class LinkCountTest : public StateGoldenTest,
                      public ::testing::WithParamInterface<LinkCountCase> {};

TEST_P(LinkCountTest, TheDumpShowsTheLinkUpToItsClampedCount) {
  game::play.bounceCount = GetParam().count;
  const std::string dump = stateDump(TICK, false);
  EXPECT_NE(dump.find(GetParam().shown), std::string::npos) << dump;
}

INSTANTIATE_TEST_SUITE_P(
    Counts, LinkCountTest,
    ::testing::Values(LinkCountCase{-4, R"("bounceChain":[],"bounceCount":-4,)"},
                      LinkCountCase{0, R"("bounceChain":[],"bounceCount":0,)"},
                      LinkCountCase{10, R"("bounceChain":[2,5,0,9,9,8,7,6,5,4],"bounceCount":10,)"},
                      LinkCountCase{11,
                                    R"("bounceChain":[2,5,0,9,9,8,7,6,5,4],"bounceCount":11,)"}));

struct DigestCase {
  const char* what;
  // A plain function pointer, which a lambda without captures turns into. The table is built
  // before SetUp runs, so the change is stored here and made in the test body, on the busy state.
  void (*change)();
  std::uint64_t digest;
};

// googletest finds this by argument lookup and prints the case's name in its output instead of the
// struct's raw bytes.
void PrintTo(const DigestCase& c, std::ostream* out) {
  *out << c.what;
}

class DigestGoldenTest : public StateGoldenTest,
                         public ::testing::WithParamInterface<DigestCase> {};

// The words no dump shows (the passwords, the whole link, the loop's own
// readings) are in these too: a chain recorded today is a chain tomorrow.
TEST_P(DigestGoldenTest, TheDigestOfABusyStateIsTheRecordedOne) {
  GetParam().change();
  const std::uint64_t once = passDigest(FNV_OFFSET, TICK, true);
  EXPECT_EQ(once, GetParam().digest) << GetParam().what << ": 0x" << std::hex << once;
}

// The second case expects the same digest as the first: host 2 has length 5, so byte 6 of its
// password is not folded in. The other changes must each move it; the last takes the pass count's
// high word from 3 to 2 and leaves the low 12345 alone.
INSTANTIATE_TEST_SUITE_P(
    States, DigestGoldenTest,
    ::testing::Values(
        DigestCase{"busy", [] {}, 0x965b622dd1b5ac1bULL},
        DigestCase{"a password past its length", [] { record().hosts[2].password[6] = '#'; },
                   0x965b622dd1b5ac1bULL},
        DigestCase{"a link entry past its count", [] { game::play.bounceChain[8] = 3; },
                   0xc0000949830b7aa1ULL},
        DigestCase{"the loop's last reading", [] { app.lastTick = 1; }, 0xcaf44e9ed25df6c8ULL},
        DigestCase{"the count of passes' high word", [] { app.passes -= std::uint64_t{1} << 32; },
                   0x699fbfcaa0d0f832ULL}));

TEST_F(StateGoldenTest, TheDigestFoldsIntoTheHashItIsGiven) {
  // The first digest becomes the starting hash of the second, so the value expected below depends
  // on both passes and their order; the sound flag differs between them.
  const std::uint64_t first = passDigest(FNV_OFFSET, TICK, true);
  EXPECT_EQ(passDigest(first, TICK, false), 0xee2f23e98b119296ULL);
}

// ---- every byte of the state, through the list

template <class Part>
const char* partName() {
  if constexpr (std::is_same_v<Part, AppState>) return "AppState";
  if constexpr (std::is_same_v<Part, game::GameRecord>) return "GameRecord";
  if constexpr (std::is_same_v<Part, game::PlayState>) return "PlayState";
  if constexpr (std::is_same_v<Part, platform::TapLatch>) return "TapLatch";
  return "a part";
}

// The tuple pointer serves only to deduce the part types and is passed as null; no tuple is built.
// The fold calls f once a part, in the tuple's order, with an empty tag that carries the type.
template <class... Parts, class F>
void forEachPart(std::tuple<Parts...>*, F&& f) {
  (f(std::type_identity<Parts>{}), ...);
}

// The bytes of a part that are padding: the compiler's own answer where it
// gives one; else (the record) the gaps between listed fields too small to
// be anything but the next one's alignment.
template <class Part>
std::vector<bool> paddingOf(const Part& part, std::size_t stateEnd,
                            const std::vector<const Leaf*>& cover) {
  std::vector<bool> padding(stateEnd, false);
#if __has_builtin(__builtin_clear_padding)
  constexpr bool compilerKnows = std::is_trivially_copyable_v<Part>;
#else
  constexpr bool compilerKnows = false;
#endif
  if constexpr (compilerKnows) {
    alignas(Part) unsigned char image[sizeof(Part)];
    // Every byte starts as 0xFF and the builtin zeroes the padding, so a byte that reads 0
    // afterwards is padding.
    std::memset(image, 0xFF, sizeof image);
#if __has_builtin(__builtin_clear_padding)
    __builtin_clear_padding(reinterpret_cast<Part*>(image));
#endif
    for (std::size_t at = 0; at < stateEnd; ++at) padding[at] = image[at] == 0;
  } else {
    const auto* base = reinterpret_cast<const unsigned char*>(&part);
    std::size_t gapStart = 0;
    // Runs one step past the last byte, so that a gap at the tail is judged too, against the
    // alignment of the part itself.
    for (std::size_t at = 0; at <= stateEnd; ++at) {
      const bool covered = at < stateEnd && cover[at] != nullptr;
      if (at < stateEnd && !covered) continue;
      const std::size_t align = at < stateEnd ? cover[at]->align : alignof(Part);
      const std::size_t gap = at - gapStart;
      const auto address = reinterpret_cast<std::uintptr_t>(base + at);
      // A field ending at offset 5 with a 4-aligned one at 8 leaves a gap of 3, which alignment
      // explains. A gap of 4 there could hold a field of its own, so it stays unexplained and is
      // tested.
      if (gap > 0 && gap < align && address % align == 0) {
        std::fill(padding.begin() + static_cast<std::ptrdiff_t>(gapStart),
                  padding.begin() + static_cast<std::ptrdiff_t>(at), true);
      }
      // Moves to the field's last byte; the loop's own step then lands just past it, where the
      // next gap starts.
      if (at < stateEnd) at += cover[at]->size - 1;
      gapStart = at + 1;
    }
  }
  return padding;
}

std::string leafName(const Leaf& leaf) {
  return std::string(leaf.name) + (leaf.slot < 0 ? "" : "[" + std::to_string(leaf.slot) + "]");
}

class StateCoverageTest : public StateGoldenTest {
 protected:
  std::vector<Leaf> leaves() {
    std::vector<Leaf> all;
    // The leaves of tick and soundPlaying point into this local, which ends with the call; callers
    // go by their names and must not read through those addresses.
    const Moment moment{TICK, true};
    forEachLeaf(stateNow(moment), [&](const Leaf& leaf) { all.push_back(leaf); });
    return all;
  }

  // Changes each byte of `Part` in turn and holds what the dump, the digest
  // and a snapshot make of it to what the list says; what fails is told,
  // one line a field (or a run of bytes in none).
  template <class Part>
  void walk(const std::vector<Leaf>& all, std::vector<std::string>& faults) {
    Part& part = statePart<Part>();
    auto* base = reinterpret_cast<unsigned char*>(&part);
    const std::size_t stateEnd = stateBytes(part);
    std::vector<const Leaf*> cover(stateEnd, nullptr);
    for (const Leaf& leaf : all) {
      const auto* at = static_cast<const unsigned char*>(leaf.at);
      if (at < base || at >= base + stateEnd) continue;
      ASSERT_LE(at + leaf.size, base + stateEnd) << leafName(leaf) << " runs past its part";
      for (std::size_t i = 0; i < leaf.size; ++i) {
        const auto offset = static_cast<std::size_t>(at - base) + i;
        ASSERT_EQ(cover[offset], nullptr)
            << leafName(leaf) << " overlaps " << leafName(*cover[offset]);
        cover[offset] = &leaf;
      }
    }
    const std::vector<bool> padding = paddingOf(part, stateEnd, cover);
    const std::string dump = stateDump(TICK, true);
    const std::uint64_t digest = passDigest(FNV_OFFSET, TICK, true);
    std::map<std::string, std::string> told;  // one fault a field
    std::size_t unlistedFrom = stateEnd;
    auto tellUnlisted = [&](std::size_t end) {
      if (unlistedFrom == stateEnd) return;
      faults.push_back(std::string(partName<Part>()) + " bytes " + std::to_string(unlistedFrom) +
                       " to " + std::to_string(end - 1) +
                       ": in no field of the state list, and neither the dump nor the digest "
                       "sees them");
      unlistedFrom = stateEnd;
    };
    GameSnapshot snapshot;
    std::string error;
    for (std::size_t offset = 0; offset < stateEnd; ++offset) {
      const Leaf* leaf = cover[offset];
      if (leaf != nullptr || padding[offset]) tellUnlisted(offset);
      if (padding[offset] || (leaf != nullptr && !leaf->state)) continue;
      unsigned char& byte = base[offset];
      const unsigned char was = byte;
      // A flag has only its lowest bit flipped, so a bool stays 0 or 1; any other byte has its top
      // bit flipped, 0x05 becoming 0x85.
      const unsigned char changed = leaf != nullptr && leaf->flag ? was ^ 1 : was ^ 0x80;
      byte = changed;
      const bool dumpSees = stateDump(TICK, true) != dump;
      const bool digestSees = passDigest(FNV_OFFSET, TICK, true) != digest;
      takeSnapshot(snapshot);
      // The old value goes back before the restore; otherwise the byte would still hold the
      // changed value and pass as restored even if the snapshot had missed it.
      byte = was;
      ASSERT_TRUE(restoreSnapshot(snapshot, error)) << error;
      const bool restored = byte == changed;
      byte = was;
      if (leaf == nullptr) {
        if (!dumpSees && !digestSees && unlistedFrom == stateEnd) unlistedFrom = offset;
        if (dumpSees || digestSees) tellUnlisted(offset);
        continue;
      }
      const auto within =
          offset - static_cast<std::size_t>(static_cast<const unsigned char*>(leaf->at) - base);
      std::string fault;
      // A field may be seen in part: with bounceCount 3 the dump shows three entries of four
      // bytes, so bytes 0 to 11 of bounceChain must change it and later ones must not.
      if (dumpSees != (within < leaf->dumped)) {
        fault += dumpSees ? " the dump sees it, and the list says not;"
                          : " the dump does not see it, and the list says it does;";
      }
      if (digestSees != (within < leaf->folded)) {
        fault += digestSees ? " the digest folds it, and the list says not;"
                            : " the digest does not fold it, and the list says it does;";
      }
      if (!restored) fault += " a snapshot does not bring it back;";
      if (!fault.empty()) {
        // emplace keeps the first entry under a name, so a field is reported by its first failing
        // byte.
        told.emplace(leafName(*leaf), std::string(partName<Part>()) + " " + leafName(*leaf) +
                                          " byte " + std::to_string(within) + ":" + fault);
      }
    }
    // Closes a run that reaches the end of the part, which no later byte would close.
    tellUnlisted(stateEnd);
    for (const auto& [name, fault] : told) faults.push_back(fault);
  }
};

TEST_F(StateCoverageTest, EveryByteOfTheStateReachesItsReadersAndComesBackWithASnapshot) {
  const std::vector<Leaf> all = leaves();
  std::vector<std::string> faults;
  forEachPart(static_cast<StateParts*>(nullptr),
              [&]<class Part>(std::type_identity<Part>) { walk<Part>(all, faults); });
  std::string told;
  for (const std::string& fault : faults) told += "\n  " + fault;
  EXPECT_TRUE(faults.empty()) << told;
}

// Every field the list names lives in a part of the state (or is the
// backend's), so a snapshot of the parts holds it.
TEST_F(StateCoverageTest, EveryListedFieldLivesInAPartOfTheState) {
  const Moment moment{TICK, true};
  for (const Leaf& leaf : leaves()) {
    const auto* at = static_cast<const unsigned char*>(leaf.at);
    bool inPart = at >= reinterpret_cast<const unsigned char*>(&moment) &&
                  at + leaf.size <= reinterpret_cast<const unsigned char*>(&moment + 1);
    forEachPart(static_cast<StateParts*>(nullptr), [&]<class Part>(std::type_identity<Part>) {
      const auto* base = reinterpret_cast<const unsigned char*>(&statePart<Part>());
      // The whole field must fall within stateBytes, not just its start, and a match in one part
      // is enough.
      inPart = inPart || (at >= base && at + leaf.size <= base + stateBytes(statePart<Part>()));
    });
    // The backend's two are found in a moment of their own; the rest in a part.
    if (leaf.name == "tick" || leaf.name == "soundPlaying") continue;
    EXPECT_TRUE(inPart) << leafName(leaf);
  }
}

// A watcher reads by a name of the list, or does not compile: not the
// backend's two, not what the list sets aside, not a name it lacks.
template <FieldName Name>
constexpr bool READABLE = listedAt(Name.view()) != NOT_LISTED;
static_assert(READABLE<"screenState"> && READABLE<"bounceChain"> && READABLE<"lastDtMs">);
static_assert(!READABLE<"tick"> && !READABLE<"soundPlaying">);
static_assert(!READABLE<"drawFrames"> && !READABLE<"shutDown">);
// octet1 exists once in every host, so the bare name would not pick out one address.
static_assert(!READABLE<"octet1"> && !READABLE<"password"> && !READABLE<"profilePath">);

// The names the theatre reads by are the list's, at the fields the list walks.
TEST_F(StateCoverageTest, AWatchedNameReadsTheFieldTheListWalks) {
  std::map<std::string, const void*> listed;
  for (const Leaf& leaf : leaves()) {
    // Fields with a slot repeat their name and would overwrite each other in the map, so they are
    // left out.
    if (leaf.slot < 0) listed[std::string(leaf.name)] = leaf.at;
  }
  // Addresses are compared, not values, as two fields could hold the same number; at() throws if
  // the name is missing, which fails the test.
  EXPECT_EQ(listed.at("screenState"), &stateField<"screenState">());
  EXPECT_EQ(listed.at("bounceChain"), &stateField<"bounceChain">());
  EXPECT_EQ(listed.at("lastDtMs"), &stateField<"lastDtMs">());
  EXPECT_EQ(listed.at("activeHostCount"), &stateField<"activeHostCount">());
}

}  // namespace
}  // namespace korvanix::app
