#pragma once
#include "runtime/config_store.h"

#include <string>

namespace halvora {

// Replaces the run folder by <run folder>.zip beside it. Returns the archive's path, or an
// empty text when compaction is off or anything failed (failures are logged here).
std::string compactar_pasta(const std::string& caminho_pasta, const Config& cfg);

}  // namespace halvora
