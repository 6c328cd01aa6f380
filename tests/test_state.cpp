// The state between two passes as the replays see it: the JSON dump and the
// pass digest of a busy state stay byte for byte what recorded plays hold.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app.hpp"
#include "app/pass_digest.hpp"
#include "app/state_dump.hpp"
#include "game/game_record.hpp"
#include "platform/tap_latch.hpp"
#include "support/app_fixture.hpp"

namespace korvanix::app {
namespace {

using testing::AppFixture;

constexpr std::uint64_t FNV_OFFSET = 0xcbf29ce484222325ULL;
constexpr std::uint32_t TICK = 0xFFFF0005u;

void setText(game::TextLine& line, const std::string& text) {
  ASSERT_LT(text.size(), game::TEXT_LINE_SIZE);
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
  EXPECT_EQ(withExtra,
            std::string(BUSY_DUMP, std::strlen(BUSY_DUMP) - 1) + R"(,"fps":60,"note":"x"})");
}

// The link's count is read as the dump shows it: clamped to the ten entries.
struct LinkCountCase {
  std::int32_t count;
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
  void (*change)();
  std::uint64_t digest;
};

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
  const std::uint64_t first = passDigest(FNV_OFFSET, TICK, true);
  EXPECT_EQ(passDigest(first, TICK, false), 0xee2f23e98b119296ULL);
}

}  // namespace
}  // namespace korvanix::app
