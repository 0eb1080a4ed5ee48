#pragma once
// Where a destination keeps this computer's backups: the folder BACKUP_<computer> under
// its root, which holds every run folder and archive.
#include "runtime/config_store.h"

#include <string>
#include <vector>

namespace halvora {

// COMPUTERNAME, or "PC" when it is not set or empty.
std::string nome_computador();

// <destino_base>/BACKUP_<computer>.
std::string pasta_do_computador(const std::string& destino_base);

// The backup folder of every destination that is on in `cfg`: the share when `pasta_rede`
// is set, the local folder when `local_ativo` is 1 and `local_pasta` is set. A collection
// leaves all of them out of its walk, so no backup is ever copied into another.
std::vector<std::string> pastas_de_backup_ativas(const Config& cfg);

}  // namespace halvora
