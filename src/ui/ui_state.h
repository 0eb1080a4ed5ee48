#pragma once
// The interface handles shared across threads. Published once by the interface thread.
#include <QPointer>
#include <QWidget>

#include <atomic>

namespace halvora::ui {

// The main window, or null (silent mode, or not built yet). Other threads only read it to
// post work to the interface thread.
extern std::atomic<QWidget*> janela;

}  // namespace halvora::ui
