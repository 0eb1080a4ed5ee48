#pragma once
// The local channel between a second start in window mode and the agent already running for
// the same user: the second start asks, the running agent shows its main window (building it
// first when it runs --silent) and answers.
#include <QObject>

namespace halvora::ui {

// The running agent's side, on the interface thread: listens for requests while `dono` lives.
void ouvir_pedidos_de_janela(QObject* dono);

// The second start's side: asks for the window, waits a bounded time for the answer, prints
// one line on standard output and returns 0.
int pedir_janela_ao_agente(int& argc, char** argv);

}  // namespace halvora::ui
