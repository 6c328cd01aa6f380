// The calendar and chance, for what the player sees and keeps of a play
// (its date, its name among the kept plays), never for the rules: they
// read only the tick count.
#pragma once
#include <cstdint>
#include <string>

namespace korvanix::platform {

// Seconds since 1970-01-01 UTC, now.
std::uint64_t secondsSinceEpoch();
// `secondsSinceEpoch` in local time: "2026-12-17 07:49:04", or as a stamp
// for a name, "20261217-074904".
std::string localDateText(std::uint64_t secondsSinceEpoch);
std::string localStampText(std::uint64_t secondsSinceEpoch);
// A number no earlier one is likely to have been, never 0: a play's name.
std::uint64_t uniqueNumber();

}  // namespace korvanix::platform
