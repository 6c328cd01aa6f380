// The running program among the others: who it is, whether a number names
// another copy of it, asking that copy to close, the processes it started,
// and its console's standard streams. Only platform/ asks the system.
#pragma once
#include <string>
#include <vector>

namespace korvanix::platform {

long processId();
// The file the running program was started from; empty when unknown.
std::string programFile();
// Whether process `pid` runs this very program: a number read from a lock
// file may be stale or forged.
bool runsThisProgram(long pid);
// Asks process `pid` to close as a stop signal would (its close path keeps
// its play); false with the reason.
bool askToClose(long pid, std::string& error);
// The processes this one started that still run.
std::vector<long> childProcesses();
// Ends process `pid` at once.
void killProcess(long pid);

// Whether standard error is a terminal, where a progress line may redraw.
bool standardErrorIsTerminal();
// Standard output and error carry the bytes as written: a dump is the same
// file on every system, with no line end changed on the way.
void binaryStandardStreams();
// The program's arguments in UTF-8, as every name is in the program: where
// the system hands them in another code page, they are read again from its
// own UTF-16 command line (a path with any letters in it works).
void utf8Arguments(int& argc, char**& argv);
// New files get the usual permissions: the page's libc starts with every
// permission masked, which would make a new profile unreadable next time.
void useUsualFileMask();

// While one lives, standard error goes nowhere: libraries that complain
// there on their own are heard through our one line only.
class QuietStandardError {
 public:
  QuietStandardError();
  ~QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace korvanix::platform
