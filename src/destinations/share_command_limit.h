#pragma once
// How long one `net` command of the share may run. Past it the command is ended and the
// connect counts as failed, so a share that never answers cannot hold backups forever.
#include <chrono>

namespace halvora {

inline constexpr std::chrono::milliseconds LIMITE_PADRAO_COMANDO_REDE = std::chrono::minutes(2);

std::chrono::milliseconds limite_comando_rede();

// Tests shorten it; the agent keeps the default.
void definir_limite_comando_rede(std::chrono::milliseconds limite);

}  // namespace halvora
