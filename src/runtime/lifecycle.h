#pragma once
// Start-up and quitting of the agent process.
#include <functional>
#include <string>
#include <vector>

namespace halvora {

// What the desktop interface offers to start-up; either may be empty (no interface built).
struct Interface {
    // Window mode: builds the main window (and the tray) and runs the event loop on the
    // calling thread. Returns the process's exit status.
    std::function<int()> janela;
    // Silent mode on a desktop: runs the tray icon alone on the calling thread.
    std::function<int()> bandeja;
    // A second start in window mode: asks the running agent to show its main window, says
    // what happened on standard output and returns 0.
    std::function<int()> janela_existente;
};

// Any argument equal to "--silent", in any position.
bool modo_silencioso(const std::vector<std::string>& args);

// The whole start-up, then the chosen mode. Returns the process's exit status.
int iniciar_agente(const std::vector<std::string>& args, const Interface& ui);

// The quit procedure's end: rodando goes false and the process ends at once with status 0,
// waiting for no thread. Callers stop their own widgets first.
[[noreturn]] void encerrar_processo();

// The silent idle loop: returns once rodando is false.
void laco_ocioso();

}  // namespace halvora
