#pragma once

namespace halvora {

// Registers the agent to start silently at logon and logs the outcome. Never fails.
void adicionar_inicio_automatico();

}  // namespace halvora
