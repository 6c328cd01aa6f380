/*
 * Loads a library and looks up its entry points by name, handing both out as void* so that callers
 * need no Windows types; null means failure, with the reason in `error`.
 */
#include "platform/module.hpp"

#include "platform/win32/wide.hpp"

namespace korvanix::platform {

void* loadModule(const std::string& path, std::string& error) {
  const HMODULE module = ::LoadLibraryW(win32::wide(path).c_str());
  if (module == nullptr) error = path + ": " + win32::lastReason();
  return reinterpret_cast<void*>(module);
}

void* moduleEntry(void* module, const char* name, std::string& error) {
  const FARPROC entry = ::GetProcAddress(static_cast<HMODULE>(module), name);
  if (entry == nullptr) error = "no entry point in the module";
  return reinterpret_cast<void*>(entry);
}

}  // namespace korvanix::platform
