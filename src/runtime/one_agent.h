#pragma once
// What a second start of the agent for the same user does instead of running a second
// scheduler: it tells the running agent's state and, in window mode, asks it for its window.
#include "runtime/lifecycle.h"

#include <string>

namespace halvora {

// The notes the running agent leaves in its lock file for a second start.
inline constexpr char NOTA_COM_TELA[] = "tela";
inline constexpr char NOTA_SEM_TELA[] = "sem-tela";

// "agente.lock" in the data folder.
std::string arquivo_trava_agente();

// The running agent's note (empty when there is none yet).
std::string nota_do_agente();

// A second start: one line on standard output, never a log line; status 0. In window mode
// `ui.janela_existente`, when there is one, asks the running agent to show its window.
int avisar_agente_em_execucao(bool silencioso, const Interface& ui);

inline const std::string MSG_JA_RODANDO = "Halvora Backup Agent já está rodando para este usuário.";
inline const std::string MSG_JA_RODANDO_SEM_TELA =
    "Halvora Backup Agent já está rodando para este usuário, sem sessão gráfica: não há janela para mostrar.";

}  // namespace halvora
