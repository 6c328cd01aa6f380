#include "app/state_dump.hpp"

#include <cstdio>

#include "app/state_fields.hpp"

namespace korvanix::app {

namespace {

// One JSON object's members, each written as "key":value.
class Members {
 public:
  Members(std::string& out, StateNow now) : out_(out), now_(now) {}

  // The dump's member at `Place`, from the list's entry that puts it there.
  template <std::size_t Place>
  void member() {
    write(std::get<DUMP_ORDER[Place]>(STATE_FIELDS), static_cast<int>(Place));
  }

 private:
  template <class E>
  void write(const E& listed, int place) {
    if constexpr (IsSlots<E>::value) {
      using Active = std::remove_cvref_t<decltype(listed.active)>;
      using Hosts = std::remove_cvref_t<decltype(listed.hosts)>;
      const auto& active = now_.of<typename Active::Owner>().*Active::member;
      const auto& hosts = now_.of<typename Hosts::Owner>().*Hosts::member;
      if (place == listed.active.place) {
        key(listed.active.name);
        array(active, std::extent_v<typename Active::Type>);
        return;
      }
      key(listed.hosts.name);
      out_ += '[';
      for (const auto& host : hosts) {
        if (&host != hosts) out_ += ',';
        Members object(out_, now_);
        out_ += '{';
        forEachHostField(listed, [&](const auto& hostField) {
          using H = std::remove_cvref_t<decltype(hostField)>;
          if constexpr (!IsFoldedUpTo<H>::value) {
            if (hostField.place == NOT_DUMPED) return;
            object.key(hostField.name);
            object.value(host.*H::member);
          }
        });
        out_ += '}';
      }
      out_ += ']';
    } else if constexpr (IsShownUpTo<E>::value) {
      const auto& entries = now_.of<typename E::Owner>().*E::member;
      key(listed.name);
      array(entries,
            clampedCount(now_.of<typename E::Owner>().*E::count, std::extent_v<typename E::Type>));
    } else {
      key(listed.name);
      value(now_.of<typename E::Owner>().*E::member);
    }
  }

  void key(std::string_view name) {
    if (!first_) out_ += ',';
    first_ = false;
    appendJsonString(out_, name);
    out_ += ':';
  }
  void value(bool flag) { out_ += flag ? "true" : "false"; }
  void value(const game::TextLine& line) { appendJsonString(out_, textOf(line)); }
  template <class T>
  void value(T number) {
    static_assert(std::is_integral_v<T>, "a dumped field is a number, a flag or a text");
    out_ += std::to_string(static_cast<long long>(number));
  }
  template <class T>
  void array(const T* entries, std::size_t count) {
    out_ += '[';
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) out_ += ',';
      value(entries[i]);
    }
    out_ += ']';
  }

  std::string& out_;
  StateNow now_;
  bool first_ = true;
};

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string stateDump(std::uint32_t tick, bool soundPlaying, std::string_view extraMembers) {
  const Moment moment{tick, soundPlaying};
  std::string out;
  out.reserve(2048);
  out += '{';
  Members members(out, stateNow(moment));
  [&]<std::size_t... Place>(std::index_sequence<Place...>) {
    (members.member<Place>(), ...);
  }
  (std::make_index_sequence<DUMP_MEMBERS>{});
  if (!extraMembers.empty()) {
    out += ',';
    out += extraMembers;
  }
  out += '}';
  return out;
}

}  // namespace korvanix::app
