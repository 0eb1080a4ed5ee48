#pragma once
// The start-up line that says when the last backup ran and how it ended.
#include "runtime/agent_state.h"

#include <optional>
#include <string>

namespace halvora {

// The line's text for a stored last run, or for none.
std::string texto_ultima_execucao(const std::optional<UltimaExecucao>& ultima);

// Logs that line from the state file.
void registrar_ultima_execucao();

}  // namespace halvora
