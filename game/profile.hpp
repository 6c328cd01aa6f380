// The profile file: five lines of signed decimal numbers (score, completed
// cracks, money, CPU level, play seconds).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace korvanix::game {

inline constexpr int PROFILE_FIELD_COUNT = 5;

// Reads up to five values the way "%d\n" does, in order, into `fields`.
// A value that does not convert (no digits, or outside the 32-bit range)
// stops the reading: it and every later field keep what they held.
// Returns how many values were read.
int readProfileValues(std::FILE* file, std::int32_t* const fields[PROFILE_FIELD_COUNT]);

// False when the file cannot be opened for reading as a regular file.
bool readProfileFile(const std::string& path, std::int32_t* const fields[PROFILE_FIELD_COUNT]);

// Replaces the profile whole: the values go to a new file beside it, which
// is then renamed over the old one, so a failure at any point leaves the old
// profile intact. Creates the folder when missing. False on failure, with
// the reason in `error`.
bool writeProfileFile(const std::string& path, const std::int32_t values[PROFILE_FIELD_COUNT],
                      std::string& error);

}  // namespace korvanix::game
