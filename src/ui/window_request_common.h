#pragma once
// What the two channels for a second start share (Qt's local socket, and the named pipe of the
// Windows build): the limits, how the running agent shows its window, and the lines printed.
#include <chrono>
#include <string>

namespace halvora::ui {

// The running agent may still be opening its display when the second start asks.
inline constexpr auto ESPERA_CONEXAO = std::chrono::seconds(10);
inline constexpr auto ESPERA_RESPOSTA = std::chrono::seconds(10);

// On the interface thread. In --silent mode the window is built on the first request; "Abrir"
// finds it from then on.
void mostrar_janela_pedida();

// The running agent's line on standard error when it cannot take requests.
void avisar_canal_fechado(const std::string& motivo);

enum class ResultadoPedido { mostrada, sem_resposta, sem_tela };

// The second start's one line on standard output; returns its status, 0.
int anunciar(ResultadoPedido resultado);

}  // namespace halvora::ui
