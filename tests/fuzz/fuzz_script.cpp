// The session script reader on any bytes: a script or a line-numbered
// refusal, never a crash or a runaway.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "backends/headless/session_script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvanix::headless;
  std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<Command> commands;
  ParseError error;
  if (!parseScript(input, commands, error)) {
    if (error.message.empty()) std::abort();
    return 0;
  }
  if (commands.size() > MAX_COMMANDS) std::abort();
  return 0;
}
