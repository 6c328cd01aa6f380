// The one way the game and its backends tell the user something on the
// console: a line "korvanix: ..." on standard error (the browser's console
// on the web).
#pragma once
#include <string>
#include <string_view>

namespace korvanix::platform {

// Checked as the C99 printf it is written by, on Windows too (MinGW's own
// "printf" is the old system library's, without %zu).
#if defined(_WIN32) && defined(__GNUC__) && !defined(__clang__)
#define KORVANIX_PRINTF_FORMAT __gnu_printf__
#else
#define KORVANIX_PRINTF_FORMAT __printf__
#endif

__attribute__((format(KORVANIX_PRINTF_FORMAT, 1, 2))) void log(const char* format, ...);

// Whether a line could not be written (a full disk or a file-size limit
// under a redirected standard error): a run that had something to say and
// could not say it does not end as a success.
bool logLost();

// A name from outside (a path, a word of a script) made safe to echo: bytes
// below 0x20 and 0x7F become \xNN, so a name cannot forge a line of ours or
// move the terminal's cursor. A backslash stays as it is.
std::string printable(std::string_view text);

}  // namespace korvanix::platform
