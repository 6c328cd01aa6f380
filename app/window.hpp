// The main window and its window procedure.
#pragma once
#include <cstdint>

#include "platform/platform.hpp"

namespace korvanix::app {

// Creates the one window with its class name and title; false without one.
bool createMainWindow();
// Latches stylus-downs, passes close requests on to the system and asks the
// loop to end when the window is destroyed.
std::int32_t windowProc(const platform::Message& message);

}  // namespace korvanix::app
