// A module loaded at run time (the desktop window's, so a headless run
// never maps its libraries) and an entry point of it.
#pragma once
#include <string>

namespace korvanix::platform {

// Every symbol bound now, so a module that does not fit this program fails
// here and not in the middle of a game; nullptr with the reason. It stays
// loaded to the end of the process.
void* loadModule(const std::string& path, std::string& error);
// The address of `name` in `module`; nullptr with the reason.
void* moduleEntry(void* module, const char* name, std::string& error);

}  // namespace korvanix::platform
