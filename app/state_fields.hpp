// The game's state between two passes, listed once. Every field of the
// loop, the record, the play and the tap latch is named here with what its
// readers need: its key and place in the dump, and how the pass digest folds
// it. The dump and the digest are walks of this list, the snapshot copies
// the structs it names, and the replay's watchers read fields by its names.
// A field added to those structs and not here is found by
// tests/test_state.cpp.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "app/app.hpp"
#include "game/game_record.hpp"
#include "platform/tap_latch.hpp"

namespace korvanix::app {

// What only the backend knows, read beside the state: the tick count the
// game last read and whether the looping sound plays.
struct Moment {
  std::uint32_t tick = 0;
  bool soundPlaying = false;
};

// The structs the state lives in. A snapshot copies each whole.
using StateParts = std::tuple<AppState, game::GameRecord, game::PlayState, platform::TapLatch>;

template <class Part>
Part& statePart() {
  if constexpr (std::is_same_v<Part, AppState>) {
    return app;
  } else if constexpr (std::is_same_v<Part, game::GameRecord>) {
    return record();
  } else if constexpr (std::is_same_v<Part, game::PlayState>) {
    return game::play;
  } else {
    static_assert(std::is_same_v<Part, platform::TapLatch>, "not a part of the state");
    return platform::tapLatch;
  }
}

// How many of a part's first bytes hold state: all of them, but for the
// record's file bookkeeping (its profile's path, the save flags), which it
// keeps after its public numbers and hosts.
template <class Part>
std::size_t stateBytes(const Part& part) {
  if constexpr (std::is_same_v<Part, game::GameRecord>) {
    return static_cast<std::size_t>(reinterpret_cast<const char*>(&part.profilePath()) -
                                    reinterpret_cast<const char*>(&part));
  } else {
    return sizeof part;
  }
}

// The parts as they stand, found once for a whole walk of the list.
template <class Parts>
struct PartsNow;
template <class... Parts>
struct PartsNow<std::tuple<Parts...>> {
  std::tuple<Parts&...> parts;
  const Moment& moment;

  // The struct a field of `Owner` lives in; a field of no part does not compile.
  template <class Owner>
  auto& of() const {
    if constexpr (std::is_same_v<Owner, Moment>) {
      return moment;
    } else {
      return std::get<Owner&>(parts);
    }
  }
  static PartsNow find(const Moment& moment) { return {{statePart<Parts>()...}, moment}; }
};
using StateNow = PartsNow<StateParts>;

inline StateNow stateNow(const Moment& moment) {
  return StateNow::find(moment);
}

template <class Member>
struct MemberTraits;
template <class T, class O>
struct MemberTraits<T O::*> {
  using Owner = O;
  using Type = T;
};

// Where a field's member goes in the dump: its place in the object it is
// shown in (the dump, or a host's object), counting from 0.
inline constexpr int NOT_DUMPED = -1;

// A number, a flag or a text: the dump shows it at `place`, the digest folds
// it (a number as its 32-bit word, the 64-bit one as its low word then its
// high word, a text as its length then four bytes a word). In `Slots`, an
// array taken entry by entry.
template <auto Member>
struct Field {
  using Owner = typename MemberTraits<decltype(Member)>::Owner;
  using Type = typename MemberTraits<decltype(Member)>::Type;
  static constexpr auto member = Member;
  std::string_view name;  // the dump's key, and the name watchers read it by
  int place = NOT_DUMPED;
};

// An array with its count beside it: the digest folds every entry, the dump
// shows the first `Count`, clamped to the array.
template <auto Member, auto Count>
struct ShownUpTo {
  using Owner = typename MemberTraits<decltype(Member)>::Owner;
  using Type = typename MemberTraits<decltype(Member)>::Type;
  static constexpr auto member = Member;
  static constexpr auto count = Count;
  std::string_view name;
  int place = NOT_DUMPED;
};

// Characters with their length beside them, clamped to the array: the
// digest folds them as a text; the dump never shows them.
template <auto Member, auto Length>
struct FoldedUpTo {
  static constexpr auto member = Member;
  static constexpr auto length = Length;
  std::string_view name;
};

// Kept in a part of the state but not state: the snapshot copies it with
// its part, neither the dump nor the digest reads it.
template <auto Member>
struct Aside {
  using Owner = typename MemberTraits<decltype(Member)>::Owner;
  using Type = typename MemberTraits<decltype(Member)>::Type;
  static constexpr auto member = Member;
  std::string_view name;
};

// The map's slots, slot by slot in the digest: the slot's entry of
// `active`, then the fields of its entry of `hosts` in order. The dump shows
// `active` as one array and `hosts` as another, an object each.
template <class Active, class Hosts, class... HostFields>
struct Slots {
  Active active;
  Hosts hosts;
  std::tuple<HostFields...> host;
};
// Spelt out: older compilers (the page's, the fuzzers') deduce no aggregate's.
template <class Active, class Hosts, class... HostFields>
Slots(Active, Hosts, std::tuple<HostFields...>) -> Slots<Active, Hosts, HostFields...>;

template <auto Member>
constexpr Field<Member> field(std::string_view name, int place = NOT_DUMPED) {
  return {name, place};
}

using game::GameRecord;
using game::Host;
using game::PlayState;
using platform::TapLatch;

// The list, in the order the digest folds it (docs/replay-format.md, "The
// words of a state"); the dump's order is the places'.
inline constexpr auto STATE_FIELDS = std::tuple{
    field<&Moment::tick>("tick", 0),
    field<&Moment::soundPlaying>("soundPlaying", 4),
    field<&AppState::running>("running", 1),
    field<&AppState::lastTick>("lastTick"),
    field<&AppState::screenState>("screenState", 3),
    field<&AppState::exitCode>("exitCode"),
    field<&AppState::passes>("passes", 2),
    field<&AppState::lastDtMs>("lastDtMs"),
    // Whether the shut-down ran: the process's, and no pass follows it.
    Aside<&AppState::shutDown>{"shutDown"},
    // Whether frames are drawn: the watcher's choice; it changes only pixels.
    Aside<&AppState::drawFrames>{"drawFrames"},
    field<&TapLatch::tapPending>("tapPending", 5),
    field<&TapLatch::tapX>("tapX", 6),
    field<&TapLatch::tapY>("tapY", 7),
    field<&GameRecord::savedScore>("savedScore", 8),
    field<&GameRecord::savedHacks>("savedHacks", 9),
    field<&GameRecord::savedMoney>("savedMoney", 10),
    field<&GameRecord::savedCpuLevel>("savedCpuLevel", 11),
    field<&GameRecord::savedPlaySeconds>("savedPlaySeconds", 12),
    field<&GameRecord::score>("score", 13),
    field<&GameRecord::hacks>("hacks", 14),
    field<&GameRecord::money>("money", 15),
    field<&GameRecord::cpuLevel>("cpuLevel", 16),
    field<&GameRecord::homeX>("homeX", 17),
    field<&GameRecord::homeY>("homeY", 18),
    field<&GameRecord::activeHostCount>("activeHostCount", 19),
    Slots{field<&GameRecord::slotActive>("slotActive", 20), field<&GameRecord::hosts>("hosts", 21),
          std::tuple{field<&Host::octet1>("octet1", 0), field<&Host::octet2>("octet2", 1),
                     field<&Host::octet3>("octet3", 2), field<&Host::type>("type", 3),
                     field<&Host::passwordLength>("passwordLength", 4),
                     field<&Host::money>("money", 5), field<&Host::x>("x", 6),
                     field<&Host::y>("y", 7), field<&Host::traceSeconds>("traceSeconds", 8),
                     field<&Host::hacked>("hacked", 9),
                     FoldedUpTo<&Host::password, &Host::passwordLength>{"password"}}},
    field<&PlayState::commandState>("commandState", 22),
    field<&PlayState::selectedHost>("selectedHost", 23),
    field<&PlayState::bounceCount>("bounceCount", 25),
    field<&PlayState::traceActive>("traceActive", 26),
    field<&PlayState::traceRemainingMs>("traceRemainingMs", 27),
    field<&PlayState::traceTotalMs>("traceTotalMs", 28),
    field<&PlayState::clockMs>("clockMs", 29),
    field<&PlayState::elapsedSeconds>("elapsedSeconds", 30),
    field<&PlayState::secondMarkMs>("secondMarkMs", 31),
    field<&PlayState::secondTick>("secondTick", 32),
    field<&PlayState::sinceSpawnMs>("sinceSpawnMs", 33),
    field<&PlayState::spawnIntervalSeconds>("spawnIntervalSeconds", 34),
    field<&PlayState::lastDrainSecond>("lastDrainSecond", 35),
    field<&PlayState::gameLost>("gameLost", 36),
    field<&PlayState::paused>("paused", 37),
    field<&PlayState::helpShown>("helpShown", 38),
    field<&PlayState::crackedChars>("crackedChars", 39),
    field<&PlayState::hackStartMs>("hackStartMs", 40),
    field<&PlayState::spinnerFrame>("spinnerFrame", 41),
    field<&PlayState::transferBarFrame>("transferBarFrame", 42),
    field<&PlayState::soundOn>("soundOn", 43),
    ShownUpTo<&PlayState::bounceChain, &PlayState::bounceCount>{"bounceChain", 24},
    field<&PlayState::statusLine>("statusLine", 44),
    field<&PlayState::hintLine>("hintLine", 45),
    field<&PlayState::consoleLine1>("consoleLine1", 46),
    field<&PlayState::consoleLine2>("consoleLine2", 47),
    field<&PlayState::consoleLine3>("consoleLine3", 48),
    field<&PlayState::newsLabel>("newsLabel", 49),
    field<&PlayState::newsAddress>("newsAddress", 50),
};

// Calls `f` with each entry of the list, in order.
template <class F>
constexpr void visitState(F&& f) {
  std::apply([&](const auto&... entry) { (f(entry), ...); }, STATE_FIELDS);
}

// A text line up to its terminator, never past its 128 bytes.
inline std::string_view textOf(const game::TextLine& line) {
  return {line.text, strnlen(line.text, game::TEXT_LINE_SIZE)};
}

// A count kept beside an array of `size`, as a reader takes it.
constexpr std::size_t clampedCount(std::int32_t count, std::size_t size) {
  return static_cast<std::size_t>(
      std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(size)));
}

// ---- what kind an entry is

template <class E>
struct IsSlots : std::false_type {};
template <class A, class H, class... F>
struct IsSlots<Slots<A, H, F...>> : std::true_type {};
template <class E>
struct IsAside : std::false_type {};
template <auto M>
struct IsAside<Aside<M>> : std::true_type {};
template <class E>
struct IsFoldedUpTo : std::false_type {};
template <auto M, auto L>
struct IsFoldedUpTo<FoldedUpTo<M, L>> : std::true_type {};
template <class E>
struct IsShownUpTo : std::false_type {};
template <auto M, auto C>
struct IsShownUpTo<ShownUpTo<M, C>> : std::true_type {};

// ---- the dump's places, the names: checked as the list compiles

// Calls `f(place)` for each member an entry puts in the dump.
template <class E, class F>
constexpr void dumpPlaces(const E& entry, F&& f) {
  if constexpr (IsSlots<E>::value) {
    f(entry.active.place);
    f(entry.hosts.place);
  } else if constexpr (requires { entry.place; }) {
    if (entry.place != NOT_DUMPED) f(entry.place);
  }
}

consteval std::size_t countDumpMembers() {
  std::size_t count = 0;
  visitState([&](const auto& entry) { dumpPlaces(entry, [&](int) { ++count; }); });
  return count;
}

inline constexpr std::size_t DUMP_MEMBERS = countDumpMembers();

// Called only where the list is wrong: it is no constexpr function, so the
// compile stops there, with the reason in its argument (the page's build
// has no exceptions to throw).
inline void stateListIsWrong(const char* /*why*/) {}

// Which entry of the list each of the dump's members comes from, in the
// dump's order; fails to compile unless the places are 0 to DUMP_MEMBERS - 1,
// each once.
consteval std::array<std::size_t, DUMP_MEMBERS> dumpOrder() {
  std::array<std::size_t, DUMP_MEMBERS> entries{};
  std::array<bool, DUMP_MEMBERS> taken{};
  std::size_t index = 0;
  visitState([&](const auto& entry) {
    dumpPlaces(entry, [&](int place) {
      const auto at = static_cast<std::size_t>(place);
      if (place < 0 || at >= DUMP_MEMBERS) stateListIsWrong("a dump place out of range");
      if (taken[at]) stateListIsWrong("two dump members at one place");
      taken[at] = true;
      entries[at] = index;
    });
    ++index;
  });
  return entries;
}

inline constexpr std::array<std::size_t, DUMP_MEMBERS> DUMP_ORDER = dumpOrder();

// Calls `f` with each of a host's fields, in order.
template <class E, class F>
constexpr void forEachHostField(const E& slots, F&& f) {
  std::apply([&](const auto&... hostField) { (f(hostField), ...); }, slots.host);
}

// A host's fields are shown in the order listed: their places count up from 0.
consteval bool hostPlacesInOrder() {
  bool inOrder = true;
  visitState([&](const auto& entry) {
    if constexpr (IsSlots<std::remove_cvref_t<decltype(entry)>>::value) {
      int next = 0;
      forEachHostField(entry, [&](const auto& hostField) {
        if constexpr (requires { hostField.place; }) {
          if (hostField.place != NOT_DUMPED && hostField.place != next++) inOrder = false;
        }
      });
    }
  });
  return inOrder;
}
static_assert(hostPlacesInOrder(), "a host's fields are dumped in the order listed");

// The name a watcher may read an entry by: a whole field of a part of the
// state, not one set aside, not a host's.
template <class E>
constexpr std::string_view readableName(const E&) {
  return {};
}
template <auto M>
constexpr std::string_view readableName(const Field<M>& entry) {
  return std::is_same_v<typename Field<M>::Owner, Moment> ? std::string_view{} : entry.name;
}
template <auto M, auto C>
constexpr std::string_view readableName(const ShownUpTo<M, C>& entry) {
  return entry.name;
}

// Each name of the list's top level once: a watcher's name finds one field.
consteval bool namesUnique() {
  std::array<std::string_view, 128> names{};
  std::size_t count = 0;
  bool unique = true;
  auto add = [&](std::string_view name) {
    for (std::size_t i = 0; i < count; ++i) unique = unique && names[i] != name;
    names[count++] = name;
  };
  visitState([&](const auto& entry) {
    if constexpr (IsSlots<std::remove_cvref_t<decltype(entry)>>::value) {
      add(entry.active.name);
      add(entry.hosts.name);
    } else {
      add(entry.name);
    }
  });
  return unique;
}
static_assert(namesUnique(), "two fields of the state list under one name");

inline constexpr std::size_t NOT_LISTED = static_cast<std::size_t>(-1);

consteval std::size_t listedAt(std::string_view name) {
  std::size_t at = NOT_LISTED;
  std::size_t index = 0;
  visitState([&](const auto& entry) {
    if (!name.empty() && readableName(entry) == name) at = index;
    ++index;
  });
  return at;
}

template <std::size_t N>
struct FieldName {
  char chars[N] = {};
  consteval FieldName(const char (&name)[N]) { std::copy_n(name, N, chars); }
  constexpr std::string_view view() const { return {chars, N - 1}; }
};

// A field of the state by its name in the list, where it lives now; a name
// the list does not hold does not compile.
template <FieldName Name>
auto& stateField() {
  constexpr std::size_t at = listedAt(Name.view());
  static_assert(at != NOT_LISTED, "not a field of the state list");
  using Entry = std::remove_cvref_t<decltype(std::get<at>(STATE_FIELDS))>;
  return statePart<typename Entry::Owner>().*Entry::member;
}

// ---- each stored field as its readers see it

// One field where it is stored, and how many of its first bytes each reader
// takes: a text to its terminator, a password to its length, the link to
// its count; a field set aside, none.
struct Leaf {
  std::string_view name;
  int slot = -1;  // a map slot's entry, else -1
  const void* at = nullptr;
  std::size_t size = 0;
  std::size_t align = 1;
  bool state = true;  // false: set aside
  bool flag = false;  // a bool: 0 and 1 are its only values
  std::size_t dumped = 0;
  std::size_t folded = 0;
};

template <class T>
Leaf leafOf(std::string_view name, const T& value, int place, int slot = -1) {
  std::size_t seen = sizeof value;
  if constexpr (std::is_same_v<T, game::TextLine>) seen = std::min(textOf(value).size() + 1, seen);
  return {name,
          slot,
          &value,
          sizeof value,
          alignof(T),
          true,
          std::is_same_v<T, bool>,
          place == NOT_DUMPED ? 0 : seen,
          seen};
}

// Calls `f(leaf)` for every field the list names, in its order.
template <class F>
void forEachLeaf(const StateNow& now, F&& f) {
  visitState([&](const auto& entry) {
    using E = std::remove_cvref_t<decltype(entry)>;
    if constexpr (IsSlots<E>::value) {
      using Active = std::remove_cvref_t<decltype(entry.active)>;
      using Hosts = std::remove_cvref_t<decltype(entry.hosts)>;
      const auto& active = now.template of<typename Active::Owner>().*Active::member;
      const auto& hosts = now.template of<typename Hosts::Owner>().*Hosts::member;
      static_assert(std::extent_v<typename Active::Type> == std::extent_v<typename Hosts::Type>);
      for (std::size_t slot = 0; slot < std::extent_v<typename Hosts::Type>; ++slot) {
        const int at = static_cast<int>(slot);
        f(leafOf(entry.active.name, active[slot], entry.active.place, at));
        forEachHostField(entry, [&](const auto& hostField) {
          using H = std::remove_cvref_t<decltype(hostField)>;
          const auto& value = hosts[slot].*H::member;
          if constexpr (IsFoldedUpTo<H>::value) {
            f(Leaf{hostField.name, at, &value, sizeof value, 1, true, false, 0,
                   clampedCount(hosts[slot].*H::length, sizeof value)});
          } else {
            f(leafOf(hostField.name, value, hostField.place, at));
          }
        });
      }
    } else {
      const auto& value = now.template of<typename E::Owner>().*E::member;
      int place = NOT_DUMPED;
      if constexpr (requires { entry.place; }) place = entry.place;
      Leaf leaf = leafOf(entry.name, value, place);
      if constexpr (IsAside<E>::value) {
        leaf.state = false;
        leaf.folded = 0;
      }
      if constexpr (IsShownUpTo<E>::value) {
        const std::size_t shown = clampedCount(now.template of<typename E::Owner>().*E::count,
                                               std::extent_v<typename E::Type>);
        leaf.dumped = shown * sizeof value[0];
      }
      f(leaf);
    }
  });
}

}  // namespace korvanix::app
