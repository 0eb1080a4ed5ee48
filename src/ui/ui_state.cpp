/*
 * Defines the shared main-window pointer, which stays null until construir_janela stores it.
 */
#include "ui/ui_state.h"

namespace halvora::ui {

std::atomic<QWidget*> janela{nullptr};

}  // namespace halvora::ui
