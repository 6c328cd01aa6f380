#include "backends/sdl/desktop_loader.hpp"

#include <cstdio>
#include <string>

#include "backends/sdl/desktop_module.hpp"
#include "platform/folder.hpp"
#include "platform/module.hpp"
#include "platform/process.hpp"

#ifndef KORVANIX_DESKTOP_MODULE_DIR
#define KORVANIX_DESKTOP_MODULE_DIR "../lib/korvanix"
#endif

namespace korvanix::sdl {

namespace {

// The folder the running program was started from, or empty.
std::string programDirectory() {
  const std::string program = platform::programFile();
  const std::size_t slash = program.rfind('/');
  return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

int unavailable(const std::string& reason) {
  std::fprintf(stderr, "korvanix: the desktop window is not available: %s\n", reason.c_str());
  return 1;
}

}  // namespace

int runDesktopModule(const DesktopRequest& request) {
  const std::string directory = programDirectory();
  if (directory.empty()) return unavailable("cannot tell where the program is");
  const std::string candidates[] = {
      directory + "/" + DESKTOP_MODULE_FILE,
      directory + "/" KORVANIX_DESKTOP_MODULE_DIR "/" + DESKTOP_MODULE_FILE,
  };
  void* module = nullptr;
  std::string error;
  for (const std::string& candidate : candidates) {
    // Every symbol bound now: a module that does not fit this program fails
    // here with dlerror's reason instead of in the middle of a game.
    module = platform::loadModule(candidate, error);
    if (module != nullptr) break;
    // A module that is there but broken is reported, not passed over.
    if (platform::reachesSomething(candidate)) return unavailable(error);
  }
  if (module == nullptr) return unavailable(error);
  auto entry = reinterpret_cast<KorvanixRunDesktop>(
      platform::moduleEntry(module, DESKTOP_MODULE_ENTRY, error));
  if (entry == nullptr) return unavailable(error);
  // The module stays loaded to the end: SDL's threads and exit handlers may
  // outlive the window.
  const KorvanixDesktopOptions options{request.profilePath.c_str(), request.fullscreen,
                                       request.windowScale, request.recordPath.c_str(),
                                       request.replayPath.c_str()};
  return entry(&options);
}

}  // namespace korvanix::sdl
