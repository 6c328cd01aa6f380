#include "app/pass_digest.hpp"

#include <array>
#include <bit>
#include <cstring>

#include "app/state_fields.hpp"

namespace korvanix::app {

namespace {

// The words are gathered first, then folded in four interleaved lanes: one
// chain of multiplies a word would cost more than the pass itself.
struct Fold {
  std::array<std::uint32_t, 1024> words;
  std::size_t count = 0;
  void word(std::uint32_t value) { words[count++] = value; }

  void value(bool flag) { word(static_cast<std::uint32_t>(flag)); }
  void value(std::int32_t number) { word(static_cast<std::uint32_t>(number)); }
  void value(std::uint32_t number) { word(number); }
  void value(std::uint64_t number) {
    word(static_cast<std::uint32_t>(number));
    word(static_cast<std::uint32_t>(number >> 32));
  }
  void value(const game::TextLine& line) { text(line.text, textOf(line).size()); }
  template <class T, std::size_t N>
  void value(const T (&entries)[N]) {
    for (const T& entry : entries) value(entry);
  }
  // Text up to its length, four characters a word, the last padded with
  // zeros. Its array holds whole words, so each is read whole and the bytes
  // past the length masked off.
  template <std::size_t Capacity>
  void text(const char (&chars)[Capacity], std::size_t length) {
    static_assert(Capacity % 4 == 0);
    static_assert(std::endian::native == std::endian::little,
                  "the first character is the low byte");
    word(static_cast<std::uint32_t>(length));
    for (std::size_t at = 0; at < length; at += 4) {
      std::uint32_t packed;
      std::memcpy(&packed, chars + at, 4);
      if (length - at < 4) packed &= (1u << (8 * (length - at))) - 1;
      word(packed);
    }
  }

  template <class E>
  void entry(const StateNow& now, const E& listed) {
    if constexpr (IsSlots<E>::value) {
      using Active = std::remove_cvref_t<decltype(listed.active)>;
      using Hosts = std::remove_cvref_t<decltype(listed.hosts)>;
      const auto& active = now.of<typename Active::Owner>().*Active::member;
      const auto& hosts = now.of<typename Hosts::Owner>().*Hosts::member;
      for (std::size_t slot = 0; slot < std::extent_v<typename Hosts::Type>; ++slot) {
        value(active[slot]);
        const auto& host = hosts[slot];
        forEachHostField(listed, [&](const auto& hostField) {
          using H = std::remove_cvref_t<decltype(hostField)>;
          if constexpr (IsFoldedUpTo<H>::value) {
            const auto& chars = host.*H::member;
            text(chars, clampedCount(host.*H::length, sizeof chars));
          } else {
            value(host.*H::member);
          }
        });
      }
    } else if constexpr (!IsAside<E>::value) {
      value(now.of<typename E::Owner>().*E::member);
    }
  }
};

}  // namespace

std::uint64_t passDigest(std::uint64_t hash, std::uint32_t tick, bool soundPlaying) {
  const Moment moment{tick, soundPlaying};
  const StateNow now = stateNow(moment);
  Fold f;
  visitState([&](const auto& listed) { f.entry(now, listed); });
  constexpr std::uint64_t PRIME = 0x100000001b3ULL;
  std::uint64_t lanes[4] = {hash, hash ^ 1, hash ^ 2, hash ^ 3};
  while (f.count % 4 != 0) f.word(0u);
  for (std::size_t at = 0; at < f.count; at += 4) {
    for (std::size_t lane = 0; lane < 4; ++lane)
      lanes[lane] = (lanes[lane] ^ f.words[at + lane]) * PRIME;
  }
  for (const std::uint64_t lane : lanes) hash = (hash ^ lane) * PRIME;
  return hash;
}

}  // namespace korvanix::app
