#pragma once

namespace halvora {

// Connects the share named by the saved pasta_rede (with the saved credentials, then
// without); true when connected. Logs its outcome; sets conexao_rede_ativa on success.
bool conectar_rede();

// Drops the share connection only when this process made it (conexao_rede_ativa).
void desconectar_rede();

// The share dialog's connection test: connect, then drop at once. Never touches the
// connection of a backup run in progress.
bool testar_conexao_rede();

}  // namespace halvora
