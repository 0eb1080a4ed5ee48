#pragma once
#include "runtime/config_store.h"

#include <string>

namespace halvora {

// Replaces the run folder by <run folder>.zip beside it. Returns the archive's path, or an
// empty text when compaction is off or anything failed (failures are logged here).
// `arquivo_completo`, when given, receives the archive's path as soon as the archive is
// complete, so that a run folder that then cannot be fully removed (and is by then partly
// gone) is not taken for the result instead of it.
std::string compactar_pasta(const std::string& caminho_pasta, const Config& cfg,
                            std::string* arquivo_completo = nullptr);

}  // namespace halvora
