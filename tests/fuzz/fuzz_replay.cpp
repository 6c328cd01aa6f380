// The replay reader on any bytes: it either reads them or refuses them with
// a line, and the replay it reads is whole (its records hold their passes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "replay/replay_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvanix::replay;
  Replay replay;
  ReplayError error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!parseReplay(text, replay, error)) {
    if (error.line == 0 || error.message.empty()) std::abort();
    return 0;
  }
  // What a replayer will walk: every pass accounted for, every code usable.
  std::uint64_t passes = 0;
  for (const Record& record : replay.records) {
    if (record.kind == RecordKind::Check) continue;
    passes += record.kind == RecordKind::Pass ? 1 : record.count;
    if (record.kind == RecordKind::Coded) {
      const PrefixCode code = replay.code(record.data);
      std::size_t at = record.cursor;
      std::uint32_t value = 0;
      for (std::uint32_t i = 0; i < record.count; ++i) {
        if (!replay.decode(code, at, replay.digits.size() * 6, value)) std::abort();
      }
    }
  }
  if (passes != replay.ending.passes || passes > MAX_PASSES) std::abort();
  return 0;
}
