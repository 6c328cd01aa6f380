#include "platform/module.hpp"

#include <dlfcn.h>

namespace korvanix::platform {

void* loadModule(const std::string& path, std::string& error) {
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = ::dlerror();
    error = reason != nullptr ? reason : path + ": cannot be loaded";
  }
  return module;
}

void* moduleEntry(void* module, const char* name, std::string& error) {
  void* entry = ::dlsym(module, name);
  if (entry == nullptr) {
    const char* reason = ::dlerror();
    error = reason != nullptr ? reason : "no entry point in the module";
  }
  return entry;
}

}  // namespace korvanix::platform
