#include "ui/interface.h"

namespace halvora::ui {

// Placeholder until the main window and tray land: no interface is offered.
Interface criar_interface(int, char**) { return {}; }

}  // namespace halvora::ui
