// Force-included into every file of game/ and gfx/: those rooms reach the
// machine only through the seam (platform/), so a call of their own to the
// C library's files, console, clock, randomness or environment, or to
// std::filesystem, fails to compile there instead of slipping in.
#pragma once

// Everything that declares them comes first, so the names below change only
// what these rooms write themselves.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>

// std::system and std::remove are left out: the seam's own accessor is
// platform::system(), and std::remove is also the algorithm.
#define KORVANIX_FORBIDDEN(name) name##_is_forbidden_here_go_through_the_platform_seam

#define fopen KORVANIX_FORBIDDEN(fopen)
#define freopen KORVANIX_FORBIDDEN(freopen)
#define fclose KORVANIX_FORBIDDEN(fclose)
#define fread KORVANIX_FORBIDDEN(fread)
#define fwrite KORVANIX_FORBIDDEN(fwrite)
#define fgetc KORVANIX_FORBIDDEN(fgetc)
#define fputc KORVANIX_FORBIDDEN(fputc)
#define fputs KORVANIX_FORBIDDEN(fputs)
#define fprintf KORVANIX_FORBIDDEN(fprintf)
#define printf KORVANIX_FORBIDDEN(printf)
#define puts KORVANIX_FORBIDDEN(puts)
#define perror KORVANIX_FORBIDDEN(perror)
#undef stdout
#define stdout KORVANIX_FORBIDDEN(stdout)
#undef stderr
#define stderr KORVANIX_FORBIDDEN(stderr)
#define cout KORVANIX_FORBIDDEN(cout)
#define cerr KORVANIX_FORBIDDEN(cerr)
#define clog KORVANIX_FORBIDDEN(clog)
#define ifstream KORVANIX_FORBIDDEN(ifstream)
#define ofstream KORVANIX_FORBIDDEN(ofstream)
#define fstream KORVANIX_FORBIDDEN(fstream)
#define filesystem KORVANIX_FORBIDDEN(filesystem)
#define open KORVANIX_FORBIDDEN(open)
#define stat KORVANIX_FORBIDDEN(stat)
#define rename KORVANIX_FORBIDDEN(rename)
#define unlink KORVANIX_FORBIDDEN(unlink)
#define mkstemp KORVANIX_FORBIDDEN(mkstemp)
#define getenv KORVANIX_FORBIDDEN(getenv)
#define time KORVANIX_FORBIDDEN(time)
#define clock KORVANIX_FORBIDDEN(clock)
#define rand KORVANIX_FORBIDDEN(rand)
#define srand KORVANIX_FORBIDDEN(srand)
#define exit KORVANIX_FORBIDDEN(exit)
// The operating system's own calls: its processes, signals and terminals.
#define access KORVANIX_FORBIDDEN(access)
#define isatty KORVANIX_FORBIDDEN(isatty)
#define getpid KORVANIX_FORBIDDEN(getpid)
#define kill KORVANIX_FORBIDDEN(kill)
#define signal KORVANIX_FORBIDDEN(signal)
