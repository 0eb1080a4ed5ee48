#pragma once
#include "runtime/lifecycle.h"

namespace halvora::ui {

// The desktop interface offered to start-up: window mode and the tray-only silent mode.
Interface criar_interface(int argc, char** argv);

}  // namespace halvora::ui
